// The factory of the class loader's streams.
#include "vm/CodeStream.h"

namespace {

CodeStreamFactory installedFactory = nullptr;

}

void setCodeStreamFactory(CodeStreamFactory factory)
{
    installedFactory = factory;
}

std::unique_ptr<CCodeStream> newCodeStream()
{
    return installedFactory ? installedFactory() : nullptr;
}
