// The demo page: a playlist (the built-in song, then whatever is dropped or
// chosen), transport, seek bar, the song's names, and the pattern playing
// with a mute and a solo switch per channel.
import { cellFields, Qz5mPlayer } from '../src/index.js';

const $ = (id) => document.getElementById(id);
const view = {
    kicker: $('kicker'),
    name: $('song-name'),
    facts: $('facts'),
    elapsed: $('elapsed'),
    total: $('total'),
    seek: $('seek'),
    play: $('play'),
    stop: $('stop'),
    previous: $('previous'),
    next: $('next'),
    repeat: $('repeat'),
    volume: $('volume'),
    position: $('position'),
    message: $('message'),
    pattern: $('pattern'),
    unmute: $('unmute'),
    playlist: $('playlist'),
    instruments: $('instruments'),
    chooser: $('chooser'),
    drop: $('drop'),
};

// Rows shown above and below the one playing.
const rowsAround = window.matchMedia('(max-width: 600px)').matches ? 6 : 8;

const page = {
    player: null,
    context: null,
    // { title, file (null for the built-in song), duration, refusal }
    playlist: [{ title: 'zerith', file: null, builtin: true }],
    current: -1,
    loading: null,
    cells: new Map(),
    grid: null,
    dragging: false,
};
window.qz5mPage = page;

const time = (seconds) => {
    const s = Math.max(0, Math.floor(seconds));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};
const two = (n) => String(n).padStart(2, '0');

function say(text, kind = 'error') {
    view.message.hidden = !text;
    view.message.textContent = text ?? '';
    view.message.className = `message${kind === 'note' ? ' note' : ''}`;
}

// ---- Playlist ----

function showPlaylist() {
    view.playlist.replaceChildren(
        ...page.playlist.map((entry, index) => {
            const item = document.createElement('li');
            item.classList.toggle('current', index === page.current);
            item.classList.toggle('refused', Boolean(entry.refusal));
            const button = document.createElement('button');
            button.type = 'button';
            const name = Object.assign(document.createElement('span'), { className: 'name', textContent: entry.title });
            const length = Object.assign(document.createElement('span'), {
                className: 'length',
                textContent: entry.duration ? time(entry.duration) : '',
            });
            button.append(name, length);
            const detail = entry.refusal ? `Refused: ${entry.refusal}` : entry.builtin ? 'Built-in: its instruments made by the synthesizer' : entry.file?.name;
            if (detail) button.append(Object.assign(document.createElement('span'), { className: 'detail', textContent: detail }));
            button.addEventListener('click', () => choose(index, { play: true }));
            item.append(button);
            return item;
        }),
    );
    view.previous.disabled = page.current <= 0;
    view.next.disabled = page.current < 0 || page.current >= page.playlist.length - 1;
}

function addFiles(files) {
    const songs = [...files].filter((file) => file.size > 0 || file.name);
    if (songs.length === 0) return;
    const first = page.playlist.length;
    for (const file of songs) page.playlist.push({ title: file.name.replace(/\.[^.]+$/, ''), file });
    showPlaylist();
    choose(first, { play: true });
}

// Loads entry index; a refused song leaves the one before it playing.
async function choose(index, { play = false } = {}) {
    const entry = page.playlist[index];
    if (!entry || !page.player) return;
    const player = page.player;
    const wasPlaying = player.state === 'playing';
    const loading = (page.loading = Symbol(index));
    try {
        const { info, report } = entry.builtin ? await player.loadBuiltin() : await player.load(entry.file);
        if (page.loading !== loading) return;
        entry.title = info.name.trim() || entry.title;
        entry.duration = player.duration;
        entry.refusal = null;
        page.current = index;
        say(report.repairs.length ? `Mended so that it plays: ${report.repairs.join('; ')}.` : null, 'note');
        showSong();
        if (play || wasPlaying) await player.play();
    } catch (error) {
        if (page.loading !== loading) return;
        entry.refusal = error.report?.refusal || error.message;
        say(`“${entry.file?.name ?? entry.title}” cannot be played: ${entry.refusal}.`);
    }
    showPlaylist();
}

// ---- The song ----

function showSong() {
    const player = page.player;
    const info = player.info;
    const entry = page.playlist[page.current];
    view.kicker.textContent = entry.builtin ? 'Built-in song' : 'Song file';
    view.name.textContent = info.name.trim() || entry.file?.name || 'Untitled';
    const tracker = info.tracker.trim();
    view.facts.textContent = [
        `${info.channels} channels`,
        `${info.instruments.length} instruments`,
        `${info.bpm} BPM, speed ${info.speed}`,
        tracker ? `made with ${tracker}` : null,
    ]
        .filter(Boolean)
        .join(' · ');
    document.title = `${view.name.textContent} · QZ5M player`;
    view.total.textContent = time(player.duration);
    view.seek.max = String(player.duration);
    for (const control of [view.seek, view.play, view.stop, view.unmute]) control.disabled = false;
    showInstruments(info);
    page.cells.clear();
    buildGrid(info.channels);
    showChannels();
    showPosition(player.position);
}

function showInstruments(info) {
    view.instruments.replaceChildren(
        ...info.instruments.map((instrument, i) => {
            const item = document.createElement('li');
            const name = instrument.name.trim() || instrument.samples.find((s) => s.trim()) || '';
            item.append(
                Object.assign(document.createElement('span'), { className: 'index', textContent: two((i + 1).toString(16).toUpperCase()) }),
                Object.assign(document.createElement('span'), { className: name ? 'iname' : 'iname empty', textContent: name || '—' }),
            );
            return item;
        }),
    );
}

// ---- Pattern view ----

// The pattern playing is laid out whole, once, and slides under a fixed
// window as its rows go by: a row costs a transform, not a rebuild of the
// cells.
function buildGrid(channels) {
    const grid = view.pattern;
    grid.style.setProperty('--channels', channels);
    grid.style.setProperty('--around', rowsAround);
    const head = Object.assign(document.createElement('div'), { className: 'pattern-head' });
    head.append(Object.assign(document.createElement('div'), { className: 'head corner' }));
    page.grid = { heads: [], rows: [], pattern: -1, current: null, muted: document.createElement('style') };
    for (let c = 1; c <= channels; ++c) {
        const cell = Object.assign(document.createElement('div'), { className: 'head' });
        const mute = Object.assign(document.createElement('button'), {
            className: 'mute',
            type: 'button',
            textContent: 'M',
            title: `Mute channel ${c}`,
        });
        const solo = Object.assign(document.createElement('button'), {
            className: 'solo',
            type: 'button',
            textContent: 'S',
            title: `Hear channel ${c} alone`,
        });
        mute.addEventListener('click', () => {
            page.player.mute(c, !page.player.isMuted(c));
            showChannels();
        });
        solo.addEventListener('click', () => {
            if (soloed() === c) page.player.unmuteAll();
            else page.player.solo(c);
            showChannels();
        });
        const switches = Object.assign(document.createElement('span'), { className: 'switches' });
        switches.append(mute, solo);
        cell.append(Object.assign(document.createElement('span'), { className: 'number', textContent: two(c) }), switches);
        head.append(cell);
        page.grid.heads.push({ mute, solo });
    }
    const frame = Object.assign(document.createElement('div'), { className: 'pattern-window' });
    page.grid.body = Object.assign(document.createElement('div'), { className: 'pattern-rows' });
    page.grid.body.setAttribute('role', 'rowgroup');
    frame.append(page.grid.body);
    grid.replaceChildren(head, frame, page.grid.muted);
}

// The channel that alone is heard, or 0.
function soloed() {
    const player = page.player;
    const channels = player.info.channels;
    for (let c = 1; c <= channels; ++c) {
        let alone = !player.isMuted(c);
        for (let d = 1; alone && d <= channels; ++d) if (d !== c && !player.isMuted(d)) alone = false;
        if (alone && channels > 1) return c;
    }
    return 0;
}

function showChannels() {
    const player = page.player;
    const alone = soloed();
    const dimmed = [];
    page.grid.heads.forEach(({ mute, solo }, i) => {
        const muted = player.isMuted(i + 1);
        mute.setAttribute('aria-pressed', String(muted && !alone));
        solo.setAttribute('aria-pressed', String(alone === i + 1));
        // Cells of a row: the row number first, then channel 1.
        if (muted) dimmed.push(`#pattern .row > :nth-child(${i + 2})`);
    });
    page.grid.muted.textContent = dimmed.length ? `${dimmed.join(', ')} { opacity: 0.3; }` : '';
    view.unmute.disabled = player.muted === 0;
}

// A pattern's cells, taken from the song once.
function cellsOf(pattern) {
    if (!page.cells.has(pattern)) page.cells.set(pattern, page.player.cells(pattern));
    return page.cells.get(pattern);
}

function fieldHtml(text, kind) {
    return text.startsWith('.') ? `<span class="x">${text}</span>` : `<span class="${kind}">${text}</span>`;
}

function layOutPattern(pattern) {
    const cells = cellsOf(pattern);
    const rows = [];
    for (let r = 0; r < (cells?.rows ?? 0); ++r) {
        let html = `<span class="num">${two(r)}</span>`;
        for (let c = 0; c < cells.channels; ++c) {
            const f = cellFields(cells.data, r * cells.channels + c);
            html += `<span class="cell" role="gridcell">${fieldHtml(f.note, 'n')} ${fieldHtml(f.instrument, 'i')} ${fieldHtml(f.volume, 'v')} ${fieldHtml(f.effect, 'e')}</span>`;
        }
        const row = document.createElement('div');
        row.className = r % 4 === 0 ? 'row beat' : 'row';
        row.setAttribute('role', 'row');
        row.innerHTML = html;
        rows.push(row);
    }
    page.grid.body.replaceChildren(...rows);
    page.grid.rows = rows;
    page.grid.rowHeight = parseFloat(getComputedStyle(view.pattern).getPropertyValue('--row-height')) || 21;
    page.grid.pattern = pattern;
    page.grid.current = null;
}

function showRows(pattern, current) {
    if (pattern !== page.grid.pattern) layOutPattern(pattern);
    if (current === page.grid.current) return;
    page.grid.current = current;
    // The transform itself: a custom property would be inherited by every
    // cell and restyle them all.
    page.grid.body.style.transform = `translateY(${(rowsAround - current) * page.grid.rowHeight}px)`;
}

function showPosition(position) {
    if (!position || !page.player?.info) return;
    const info = page.player.info;
    const rows = cellsOf(position.pattern)?.rows ?? 0;
    view.position.textContent = `Order ${two(position.order)}/${two(info.songLength - 1)} · Pattern ${two(position.pattern)} · Row ${two(position.row)}/${two(Math.max(rows - 1, 0))}`;
    showRows(position.pattern, position.row);
}

// ---- Clock ----

// The clock and the seek bar, redrawn when what they show changes.
let shownClock = '';
function tick() {
    const player = page.player;
    if (player?.info && !page.dragging) {
        const now = Math.min(player.currentTime, player.duration);
        // A step of the bar is at most a pixel of a wide screen.
        const step = Math.round((now / (player.duration || 1)) * 2000);
        const clock = `${time(now)} ${step}`;
        if (clock !== shownClock) {
            shownClock = clock;
            view.seek.value = String(now);
            view.elapsed.textContent = time(now);
            view.seek.style.setProperty('--filled', `${step / 20}%`);
        }
    }
    requestAnimationFrame(tick);
}

function showState() {
    const playing = page.player.state === 'playing';
    document.body.classList.toggle('playing', playing);
    view.play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    view.play.title = playing ? 'Pause (space)' : 'Play (space)';
}

// ---- Controls ----

function wire() {
    const player = page.player;
    player.addEventListener('position', (event) => showPosition(event.detail));
    player.addEventListener('statechange', showState);
    player.addEventListener('ended', () => {
        if (page.current < page.playlist.length - 1) choose(page.current + 1, { play: true });
    });

    view.play.addEventListener('click', () => player.togglePause());
    view.stop.addEventListener('click', () => player.stop());
    view.previous.addEventListener('click', () => choose(page.current - 1, { play: true }));
    view.next.addEventListener('click', () => choose(page.current + 1, { play: true }));
    view.repeat.addEventListener('click', () => {
        const on = view.repeat.getAttribute('aria-pressed') !== 'true';
        view.repeat.setAttribute('aria-pressed', String(on));
        player.repeats = on ? -1 : 0;
    });
    const setVolume = () => {
        player.volume = Number(view.volume.value);
        view.volume.style.setProperty('--filled', `${Number(view.volume.value) * 100}%`);
    };
    view.volume.addEventListener('input', setVolume);
    setVolume();
    view.seek.addEventListener('input', () => {
        page.dragging = true;
        view.elapsed.textContent = time(Number(view.seek.value));
        view.seek.style.setProperty('--filled', `${(Number(view.seek.value) / (player.duration || 1)) * 100}%`);
    });
    view.seek.addEventListener('change', async () => {
        await player.seek(Number(view.seek.value));
        page.dragging = false;
        shownClock = '';
    });
    view.unmute.addEventListener('click', () => {
        player.unmuteAll();
        showChannels();
    });
    view.chooser.addEventListener('change', () => {
        addFiles(view.chooser.files);
        view.chooser.value = '';
    });

    // Songs dropped anywhere on the page.
    let depth = 0;
    const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
    window.addEventListener('dragenter', (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        ++depth;
        view.drop.hidden = false;
    });
    window.addEventListener('dragover', (event) => carriesFiles(event) && event.preventDefault());
    window.addEventListener('dragleave', () => {
        if (--depth <= 0) [depth, view.drop.hidden] = [0, true];
    });
    window.addEventListener('drop', (event) => {
        event.preventDefault();
        [depth, view.drop.hidden] = [0, true];
        addFiles(event.dataTransfer?.files ?? []);
    });

    window.addEventListener('keydown', (event) => {
        if (event.target instanceof HTMLInputElement && event.target.type !== 'range') return;
        if (event.altKey || event.ctrlKey || event.metaKey || !player.info) return;
        const keys = {
            ' ': () => player.togglePause(),
            ArrowLeft: () => player.seek(Math.max(0, player.currentTime - 5)),
            ArrowRight: () => player.seek(Math.min(player.duration, player.currentTime + 5)),
            n: () => choose(page.current + 1, { play: true }),
            p: () => choose(page.current - 1, { play: true }),
            r: () => view.repeat.click(),
        };
        const action = keys[event.key];
        if (!action || (event.key.startsWith('Arrow') && event.target === view.seek)) return;
        event.preventDefault();
        action();
    });
}

async function start() {
    try {
        page.context = new AudioContext();
        page.player = await Qz5mPlayer.create(page.context);
    } catch (error) {
        view.kicker.textContent = 'Cannot start';
        say(`This browser cannot run the player: ${error.message}`);
        throw error;
    }
    wire();
    showPlaylist();
    await choose(0);
    requestAnimationFrame(tick);
}

page.ready = start();
