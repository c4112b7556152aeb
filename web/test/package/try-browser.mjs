// The packed package as a page uses it: served from the folder it is
// installed in, imported by its name through an import map made from its
// package.json, played by its AudioWorklet on an OfflineAudioContext in
// headless Chromium, and held to qz5m-render's bytes.
//   node try-browser.mjs FOLDER REFERENCE.wav
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { launch, openPage } from '../support/browser.js';
import { serve } from '../support/server.js';

const [folder, referenceFile] = process.argv.slice(2);
const manifest = JSON.parse(readFileSync(path.join(folder, 'node_modules/qz5m/package.json'), 'utf8'));
const entry = path.posix.join('/node_modules/qz5m', manifest.exports['.'].default);
const page = `<!doctype html><link rel="icon" href="data:,">
<script type="importmap">${JSON.stringify({ imports: { qz5m: entry } })}</script>
<script type="module">
import { Qz5mPlayer, floatTo16 } from 'qz5m';
window.to16 = floatTo16;
window.heard = (async () => {
    const context = new OfflineAudioContext(2, 10 * 44100, 44100);
    const player = await Qz5mPlayer.create(context);
    await player.loadBuiltin();
    await player.play();
    const buffer = await context.startRendering();
    return [buffer.getChannelData(0), buffer.getChannelData(1)];
})();
</script>`;
const server = await serve(folder, {
    '/try.html': { type: 'text/html', body: page },
    '/reference.wav': { type: 'audio/wav', body: readFileSync(referenceFile) },
});
const browser = await launch();
try {
    const tab = await openPage(browser, server.url);
    await tab.goto(`${server.url}/try.html`);
    await tab.waitForFunction(() => Boolean(window.heard));
    const differing = await tab.evaluate(async () => {
        const [left, right] = await window.heard;
        const to16 = window.to16;
        const wav = new Uint8Array(await (await fetch('/reference.wav')).arrayBuffer());
        const expected = new Int16Array(wav.buffer.slice(44));
        let count = expected.length === left.length * 2 ? 0 : -1;
        for (let i = 0; count >= 0 && i < left.length; ++i)
            if (to16(left[i]) !== expected[2 * i] || to16(right[i]) !== expected[2 * i + 1]) ++count;
        return count;
    });
    assert.deepEqual(tab.problems, []);
    assert.equal(differing, 0, 'the worklet of the installed package plays what qz5m-render writes');
    console.log('the installed package plays in Chromium: ten seconds of the built-in song, as qz5m-render writes them');
} finally {
    await browser.close();
    await server.close();
}
