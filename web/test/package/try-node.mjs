// Run from a folder where the packed package is installed: imports it by
// its name, as a program that depends on it would, and writes ten seconds
// of the built-in song and of the song file given as WAV files beside it.
//   node try-node.mjs SONG.xm
import { writeFileSync } from 'node:fs';
import { builtinSong, loadEngine, renderWav } from 'qz5m';

const engine = await loadEngine();
writeFileSync('builtin.wav', await renderWav(builtinSong, { engine, seconds: 10 }));
writeFileSync('song.wav', await renderWav(process.argv[2], { engine, seconds: 10 }));
console.log(`qz5m ${engine.version} rendered builtin.wav and song.wav`);
