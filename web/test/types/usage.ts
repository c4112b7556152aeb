// The declarations as a program meets them: checked with tsc --noEmit
// (script/web), never run.
import {
    builtinSong,
    cellText,
    loadEngine,
    Qz5mError,
    Qz5mPlayer,
    renderAudioBuffer,
    renderWav,
    type SongInfo,
} from 'qz5m';

export async function inAPage(context: AudioContext, file: File): Promise<SongInfo | null> {
    const player = await Qz5mPlayer.create(context);
    player.addEventListener('position', (event) => console.log(event.detail.order, event.detail.row));
    player.addEventListener('load', (event) => console.log(event.detail.report.repairs.length));
    try {
        await player.load(file);
    } catch (error) {
        if (error instanceof Qz5mError && error.report) console.log(error.report.refusal);
        return null;
    }
    player.repeats = -1;
    player.volume = 0.5;
    player.mute(2);
    await player.play();
    await player.seek(30);
    const cells = player.cells(player.position?.pattern ?? 0);
    if (cells) console.log(cellText(cells.data, 0));
    const buffer: AudioBuffer = await renderAudioBuffer(builtinSong, { seconds: 5 });
    console.log(buffer.duration);
    return player.info;
}

export async function inNode(bytes: Uint8Array): Promise<Uint8Array> {
    const engine = await loadEngine();
    const song = engine.open(bytes, { rate: 48000 });
    const { rendered, samples } = song.render16(1024);
    console.log(rendered, samples.length, song.info.channels, song.pass.seconds, song.position().frame);
    song.close();
    return renderWav(bytes, { engine, repeats: 1 });
}
