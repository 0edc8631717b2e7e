// The link check's program: linked with every object of one engine library and the libraries it
// declares, it builds only when nothing in the library needs a symbol from a library above it.
int main()
{
    return 0;
}
