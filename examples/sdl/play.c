/*
 * Plays the built-in song, or the XM file named first, through an SDL audio device at 44100 Hz.
 * SDL's callback renders straight into the device buffer, while the main thread polls the position
 * every 100 ms under the device lock and closes everything once playback has ended.
 */
#include <SDL2/SDL.h>
#include <qz5m/qz5m.h>

static void fill(void* player, Uint8* stream, int bytes) /* on SDL's audio thread */
{
    /* bytes / 4 gives the frames, since each 16-bit stereo frame takes four bytes. */
    qz5m_render_s16(player, (int16_t*)stream, bytes / 4, NULL); /* allocates nothing, never blocks */
}

int main(int argc, char** argv)
{
    qz5m_player* player;
    qz5m_position at = {0};
    SDL_AudioSpec want = {0};
    SDL_AudioDeviceID device = 0;
    if ((argc > 1 ? qz5m_open_file(argv[1], 44100, NULL, &player) : qz5m_open_builtin(44100, NULL, &player)) ||
        SDL_Init(SDL_INIT_AUDIO) ||
        (want.freq = 44100, want.format = AUDIO_S16SYS, want.channels = 2, want.samples = 1024, want.callback = fill,
         want.userdata = player, !(device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0))))
        return 1;
    for (SDL_PauseAudioDevice(device, 0); !at.ended; SDL_Delay(100)) /* a player is used by one thread at a time */
        SDL_LockAudioDevice(device), qz5m_get_position(player, &at), SDL_UnlockAudioDevice(device);
    SDL_CloseAudioDevice(device), qz5m_close(player), SDL_Quit();
    return 0;
}
