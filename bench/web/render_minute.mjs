// A minute of a song rendered through the WebAssembly build, as
// bench/library/api_vs_peers.cpp renders it natively: 44,100 Hz, 16-bit
// stereo, 4096 frames a call, the song opened anew each time (opening
// counts). Runs in Node, and in a page through minute.html.
//
//   node bench/web/render_minute.mjs [--runs N] [--wasm FILE] [SONG.xm ...]
//   node bench/web/render_minute.mjs --once [SONG.xm]
//
// Without songs: the built-in song (baked, opened from its image). Prints
// each song's median and spread of N runs after one run to warm up. --once
// renders one minute of one song and nothing else, for timing the whole
// process from outside (start-up, compiling the module and its first,
// unoptimised calls included). The processor time is the process's, all
// its threads.
import { loadEngine } from '../../web/src/index.js';

const rate = 44100;
const callFrames = 4096;
const minuteFrames = 60 * rate;

/** Milliseconds to open bytes and render a minute of them, by the clock. */
export function renderMinute(engine, bytes) {
    const started = performance.now();
    const song = engine.open(bytes, { rate });
    song.repeats = -1;
    for (let done = 0; done < minuteFrames; done += callFrames) song.render16(Math.min(callFrames, minuteFrames - done));
    song.close();
    return performance.now() - started;
}

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

/**
 * Median wall-clock and processor milliseconds of runs runs of each song
 * (after one to warm up), with the lowest and highest wall-clock time.
 */
function measure(engine, songs, runs) {
    return songs.map(({ name, bytes }) => {
        renderMinute(engine, bytes);
        const wall = [];
        const cpu = [];
        for (let k = 0; k < runs; ++k) {
            const before = process.cpuUsage();
            wall.push(renderMinute(engine, bytes));
            const used = process.cpuUsage(before);
            cpu.push((used.user + used.system) / 1000);
        }
        return { name, wall: median(wall), cpu: median(cpu), low: Math.min(...wall), high: Math.max(...wall) };
    });
}

if (typeof process === 'object' && import.meta.url === `file://${process.argv[1]}`) {
    const { readFileSync } = await import('node:fs');
    const args = process.argv.slice(2);
    let runs = 7;
    let once = false;
    let wasm;
    const files = [];
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--runs') runs = Number(args[++i]);
        else if (args[i] === '--once') once = true;
        else if (args[i] === '--wasm') wasm = readFileSync(args[++i]);
        else files.push(args[i]);
    }
    const engine = await loadEngine({ wasm });
    const songs = files.length
        ? files.map((file) => ({ name: file, bytes: readFileSync(file) }))
        : [{ name: 'built-in song', bytes: engine.builtinImage() }];
    if (once) renderMinute(engine, songs[0].bytes);
    else
        for (const { name, wall, cpu, low, high } of measure(engine, songs, runs))
            console.log(`${name}: ${wall.toFixed(1)} ms a minute (${low.toFixed(1)} to ${high.toFixed(1)}), processor ${cpu.toFixed(1)} ms`);
}
