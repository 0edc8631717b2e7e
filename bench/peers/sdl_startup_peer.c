/* The start-up benchmark's peer: the least a C program on the engine's SDL does to show a title's
 * first frame and quit. It opens an 800 x 600 window and the default audio output as the sample
 * title does (22050 Hz, 16-bit stereo, 512-frame buffers, a callback writing silence), presents
 * one frame, waits the frame period given in milliseconds as its argument (0 when absent), and
 * quits the way the engine does: output stopped, the window closed, the audio device left for the
 * process's end. Exit status 1 when SDL, the window or the device fails. */
#include <SDL.h>

#include <stdlib.h>
#include <string.h>

static void silence(void* unused, Uint8* stream, int length)
{
    (void)unused;
    memset(stream, 0, (size_t)length);
}

int main(int argc, char** argv)
{
    const int framePeriod = argc > 1 ? atoi(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0)
        return 1;
    SDL_Window* window
        = SDL_CreateWindow("hello", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, SDL_WINDOW_SHOWN);
    if (!window)
        return 1;
    SDL_AudioSpec wanted;
    SDL_AudioSpec obtained;
    SDL_zero(wanted);
    wanted.freq = 22050;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = silence;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &wanted, &obtained, 0);
    if (device == 0)
        return 1;
    SDL_PauseAudioDevice(device, 0);

    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen)
        return 1;
    SDL_FillRect(screen, NULL, 0);
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    if (framePeriod > 0)
        SDL_Delay((Uint32)framePeriod);

    SDL_PauseAudioDevice(device, 1);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
