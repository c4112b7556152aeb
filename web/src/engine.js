// The engine: the WebAssembly module's C API as JavaScript objects, the
// same in a page, in an AudioWorklet and in Node. Nothing here touches the
// DOM, Web Audio or Node's modules, so the worklet imports it as it is.
//
// Memory: every call that may allocate can grow the module's memory, which
// detaches the views on it; views are looked up again through heap() after
// such calls. The render calls allocate nothing (the module counts every
// allocation: Engine.allocations), so a render target reserved beforehand
// keeps its views, and rendering makes no garbage for the worklet's
// collector either.

/** The C API's statuses by value, as names. */
export const statusNames = ['ok', 'argument', 'memory', 'file', 'song', 'rate', 'position', 'program'];

/** The output rate of the design and of qz5m-render. */
export const defaultRate = 44100;
/** qz5m_set_repeats's value that never ends. */
export const repeatForever = -1;

const errorBadFile = 8; // WASI's EBADF: the module has no files
const errorNoSystem = 52; // WASI's ENOSYS

/** A call the engine refused: status names the C API's status, report what a load said. */
export class Qz5mError extends Error {
    constructor(message, status, report) {
        super(message);
        this.name = 'Qz5mError';
        this.status = status;
        this.report = report ?? null;
    }
}

// UTF-8 from the module's memory. The worklet's scope has no TextDecoder.
const decoder = typeof TextDecoder === 'function' ? new TextDecoder() : null;
function utf8(bytes) {
    if (decoder) return decoder.decode(bytes);
    let text = '';
    for (let i = 0; i < bytes.length; ) {
        const b = bytes[i++];
        let code = b;
        let more = 0;
        if (b >= 0xf0) [code, more] = [b & 7, 3];
        else if (b >= 0xe0) [code, more] = [b & 15, 2];
        else if (b >= 0xc0) [code, more] = [b & 31, 1];
        for (; more > 0 && i < bytes.length; --more) code = (code << 6) | (bytes[i++] & 63);
        text += String.fromCodePoint(code);
    }
    return text;
}

// What the module asks of its host: no files, no console, no exit.
function hostImports(module) {
    const wasi = {
        proc_exit(code) {
            throw new Qz5mError(`the engine stopped (exit status ${code})`, 'internal');
        },
        fd_close: () => errorBadFile,
        fd_read: () => errorBadFile,
        fd_seek: () => errorBadFile,
        fd_write: () => errorBadFile,
    };
    const env = {
        // Views are checked against the memory's buffer on every use.
        emscripten_notify_memory_growth() {},
    };
    const given = { wasi_snapshot_preview1: wasi, env };
    // Anything a later toolchain adds answers "not here" rather than failing
    // to instantiate.
    for (const { module: name, name: field, kind } of WebAssembly.Module.imports(module)) {
        given[name] ??= {};
        if (kind === 'function' && !(field in given[name])) given[name][field] = () => errorNoSystem;
    }
    return given;
}

/**
 * Instantiates a compiled module at once (allowed off the main thread and
 * for modules passed to an AudioWorklet).
 */
export function instantiate(module) {
    return new Engine(new WebAssembly.Instance(module, hostImports(module)));
}

/** Bytes of a song as given: an ArrayBuffer or any view of one. */
export function songBytes(source) {
    if (source instanceof Uint8Array) return source;
    if (source instanceof ArrayBuffer) return new Uint8Array(source);
    if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    throw new TypeError('a song is given as an ArrayBuffer or a typed array');
}

// Offsets in the module's structures (wasm32: 4-byte pointers, 8-byte
// aligned 64-bit values).
const infoSize = 48; // qz5m_song_info
const positionSize = 40; // qz5m_position
const scratchSize = 64; // out-parameters of one call

export class Engine {
    constructor(instance) {
        this.exports = instance.exports;
        this.memory = instance.exports.memory;
        this.exports._initialize();
        this._views = null;
        this._scratch = this.exports.qz5m_web_alloc(scratchSize + infoSize + positionSize);
        if (!this._scratch) throw new Qz5mError('there is not enough memory', 'memory');
        this._info = this._scratch + scratchSize;
        this._position = this._info + infoSize;
    }

    /** Views on the module's memory, renewed when it has grown. */
    heap() {
        const buffer = this.memory.buffer;
        if (!this._views || this._views.u8.buffer !== buffer) {
            this._views = {
                u8: new Uint8Array(buffer),
                i32: new Int32Array(buffer),
                u32: new Uint32Array(buffer),
                f32: new Float32Array(buffer),
                f64: new Float64Array(buffer),
                i16: new Int16Array(buffer),
            };
        }
        return this._views;
    }

    /** The library's version as major * 10000 + minor * 100 + patch. */
    get version() {
        return this.exports.qz5m_version();
    }

    /** Allocations the module has made since it started (the render calls make none). */
    get allocations() {
        return this.exports.qz5m_web_allocations() >>> 0;
    }

    /** The C API's sentence for a status value. */
    statusMessage(status) {
        return this.string(this.exports.qz5m_status_message(status));
    }

    /** A NUL-terminated string at address, or null for address 0. */
    string(address) {
        if (!address) return null;
        const { u8 } = this.heap();
        let end = address;
        while (u8[end] !== 0) ++end;
        return utf8(u8.subarray(address, end));
    }

    _fail(status, report) {
        const message = report?.refusal || this.statusMessage(status);
        return new Qz5mError(message, statusNames[status] ?? 'unknown', report);
    }

    _check(status) {
        if (status !== 0) throw this._fail(status);
    }

    // Copies bytes into the module for the length of call(address, size).
    _withBytes(bytes, call) {
        const address = this.exports.qz5m_web_alloc(bytes.length);
        if (!address) throw new Qz5mError('there is not enough memory', 'memory');
        try {
            this.heap().u8.set(bytes, address);
            return call(address, bytes.length);
        } finally {
            this.exports.qz5m_free(address);
        }
    }

    // Runs open(reportAddress, playerOut) and makes the Song.
    _open(open, bytes) {
        const e = this.exports;
        const report = e.qz5m_report_create();
        if (!report) throw new Qz5mError('there is not enough memory', 'memory');
        try {
            const status = open(report, this._scratch);
            const said = this._report(report);
            if (status !== 0) throw this._fail(status, said);
            return new Song(this, this.heap().u32[this._scratch >> 2], said, bytes);
        } finally {
            e.qz5m_report_destroy(report);
        }
    }

    _report(report) {
        const e = this.exports;
        const repairs = [];
        const count = e.qz5m_report_repair_count(report);
        for (let i = 0; i < count; ++i) repairs.push(this.string(e.qz5m_report_repair(report, i)));
        return { refusal: this.string(e.qz5m_report_refusal(report)), repairs };
    }

    /**
     * Opens a song from its bytes (an ArrayBuffer or a typed array) for
     * playing at rate frames per second. Throws a Qz5mError whose report
     * says why a song is refused.
     */
    open(source, { rate = defaultRate } = {}) {
        const bytes = songBytes(source);
        return this._withBytes(bytes, (address, size) =>
            this._open((report, out) => this.exports.qz5m_open_memory(address, size, rate, report, out), bytes),
        );
    }

    /** Opens the built-in song, its instruments made by the synthesizer first. */
    openBuiltin({ rate = defaultRate } = {}) {
        return this._open((report, out) => this.exports.qz5m_open_builtin(rate, report, out), null);
    }

    /** The built-in song's image after the bake, as a player of it loads it. */
    builtinImage() {
        const e = this.exports;
        const status = e.qz5m_web_builtin_image(this._scratch, this._scratch + 4);
        if (status !== 0) throw new Qz5mError('there is not enough memory', 'memory');
        const { u32, u8 } = this.heap();
        const address = u32[this._scratch >> 2];
        const size = u32[(this._scratch + 4) >> 2];
        const image = u8.slice(address, address + size);
        e.qz5m_free(address);
        return image;
    }
}

/** One song opened on an engine: what it holds, and its playback. */
export class Song {
    constructor(engine, player, report, bytes) {
        this.engine = engine;
        this.player = player;
        /** What the load said: refusal ("" once loaded) and repairs. */
        this.report = report;
        this._bytes = bytes;
        this._view = 0;
        this._info = null;
        this._format = null;
        this._pass = null;
        this._target = 0;
        this._capacity = 0;
        this._targetViews = null;
    }

    get _e() {
        if (!this.player) throw new Qz5mError('the song is closed', 'argument');
        return this.engine.exports;
    }

    /** Name, tracker, channels, patterns, instruments (with their samples' names), order list, speed, bpm, rate. */
    get info() {
        if (this._info) return this._info;
        const e = this._e;
        const engine = this.engine;
        const at = engine._info;
        engine._check(e.qz5m_get_song_info(this.player, at));
        const { i32, u32 } = engine.heap();
        const word = (offset) => i32[(at + offset) >> 2];
        const info = {
            name: engine.string(u32[at >> 2]),
            tracker: engine.string(u32[(at + 4) >> 2]),
            channels: word(8),
            patterns: word(12),
            samples: word(20),
            songLength: word(24),
            restartPosition: word(28),
            linearFrequencies: word(32) !== 0,
            speed: word(36),
            bpm: word(40),
            rate: word(44),
            instruments: [],
            orders: [],
        };
        const instruments = word(16);
        for (let i = 0; i < instruments; ++i) {
            const samples = [];
            const count = e.qz5m_instrument_samples(this.player, i);
            for (let s = 0; s < count; ++s) samples.push(engine.string(e.qz5m_sample_name(this.player, i, s)));
            info.instruments.push({ name: engine.string(e.qz5m_instrument_name(this.player, i)), samples });
        }
        for (let order = 0; order < info.songLength; ++order) info.orders.push(e.qz5m_order_pattern(this.player, order));
        this._info = info;
        return info;
    }

    /** What the song was written in: format ("XM", "MOD"), variant ("M.K."; "" when none) and description ("MOD (M.K.)"). */
    get format() {
        if (this._format) return this._format;
        const e = this._e;
        const engine = this.engine;
        // qz5m_format_info: its size first, then three strings (wasm32).
        const at = engine._scratch + 16;
        const size = 16;
        engine.heap().u32[at >> 2] = size;
        engine._check(e.qz5m_get_format(this.player, at));
        const { u32 } = engine.heap();
        this._format = {
            format: engine.string(u32[(at + 4) >> 2]),
            variant: engine.string(u32[(at + 8) >> 2]),
            description: engine.string(u32[(at + 12) >> 2]),
        };
        return this._format;
    }

    /** Rows of a pattern; -1 when there is none. */
    patternRows(pattern) {
        return this._e.qz5m_pattern_rows(this.player, pattern);
    }

    /**
     * One pass from the start, until playback returns to a row it played:
     * frames, seconds, and capped when it never returns within 30 minutes.
     * Measured once (it runs the song's ticks without sound).
     */
    get pass() {
        if (this._pass) return this._pass;
        const e = this._e;
        const engine = this.engine;
        const at = engine._scratch;
        engine._check(e.qz5m_get_pass_length(this.player, at, at + 8, at + 16));
        const { u32, i32, f64 } = engine.heap();
        this._pass = {
            frames: u32[at >> 2] + u32[(at + 4) >> 2] * 2 ** 32,
            seconds: f64[(at + 8) >> 3],
            capped: i32[(at + 16) >> 2] !== 0,
        };
        return this._pass;
    }

    /** Seconds of one pass. */
    get duration() {
        return this.pass.seconds;
    }

    /**
     * Where the next frame to render lies: order, pattern, row, tick, frame,
     * seconds, pass, ended. Fills into when given (no garbage).
     */
    position(into = {}) {
        const e = this._e;
        const engine = this.engine;
        const at = engine._position;
        engine._check(e.qz5m_get_position(this.player, at));
        const { i32, u32, f64 } = engine.heap();
        const base = at >> 2;
        into.order = i32[base];
        into.pattern = i32[base + 1];
        into.row = i32[base + 2];
        into.tick = i32[base + 3];
        into.frame = u32[base + 4] + u32[base + 5] * 2 ** 32;
        into.seconds = f64[(at + 24) >> 3];
        into.pass = i32[base + 8];
        into.ended = i32[base + 9] !== 0;
        return into;
    }

    /** How many times the song plays again after its first pass (-1: forever). */
    set repeats(count) {
        this.engine._check(this._e.qz5m_set_repeats(this.player, count));
        this._repeats = count;
    }

    get repeats() {
        return this._repeats ?? 0;
    }

    /** Seeks to a time in seconds of the output: what follows is what a render from the start gives there. */
    seek(seconds) {
        this.engine._check(this._e.qz5m_seek_seconds(this.player, seconds));
    }

    /** Seeks to a frame of the output. */
    seekFrame(frame) {
        this.engine._check(this._e.qz5m_seek_frame(this.player, BigInt(frame)));
    }

    /** Moves playback to a row of an order position, as a pattern jump does. */
    setPosition(order, row = 0) {
        this.engine._check(this._e.qz5m_set_position(this.player, order, row));
    }

    /** Muted channels as bits (bit c: channel c + 1). */
    get muted() {
        return this._e.qz5m_muted(this.player) >>> 0;
    }

    set muted(channels) {
        this.engine._check(this._e.qz5m_set_muted(this.player, channels >>> 0));
    }

    /** Mutes or unmutes channel (1-based). */
    mute(channel, muted = true) {
        this.engine._check(this._e.qz5m_mute_channel(this.player, channel, muted ? 1 : 0));
    }

    /** Only channel (1-based) is heard. */
    solo(channel) {
        this.engine._check(this._e.qz5m_solo_channel(this.player, channel));
    }

    /**
     * Room for frames frames of render output, made now so that the render
     * calls after it allocate nothing (the worklet reserves its quantum).
     */
    reserve(frames) {
        if (frames <= this._capacity) return;
        const e = this._e;
        const address = e.qz5m_web_alloc(frames * 2 * 4);
        if (!address) throw new Qz5mError('there is not enough memory', 'memory');
        if (this._target) e.qz5m_free(this._target);
        this._target = address;
        this._capacity = frames;
        this._targetViews = null;
    }

    _targetView(kind) {
        const views = this.engine.heap();
        if (!this._targetViews || this._targetViews.u8 !== views.u8) {
            this._targetViews = {
                u8: views.u8,
                f32: new Float32Array(views.u8.buffer, this._target, this._capacity * 2),
                s16: new Int16Array(views.u8.buffer, this._target, this._capacity * 2),
            };
        }
        return this._targetViews[kind];
    }

    _render(frames, float) {
        this.reserve(frames);
        const e = this._e;
        const out = this.engine._scratch;
        const call = float ? e.qz5m_render_f32 : e.qz5m_render_s16;
        this.engine._check(call(this.player, this._target, frames, out));
        return this.engine.heap().i32[out >> 2];
    }

    /**
     * Renders the next frames frames as interleaved stereo floats (1.0 is
     * full scale). Returns the frames of song written (fewer only at the
     * end, 0 once ended) and the samples in a view that the next render
     * overwrites (silence after the end).
     */
    renderFloat(frames) {
        const rendered = this._render(frames, true);
        return { rendered, samples: this._targetView('f32').subarray(0, frames * 2) };
    }

    /** As renderFloat, as 16-bit samples: at 44,100 Hz byte for byte what qz5m-render writes. */
    render16(frames) {
        const rendered = this._render(frames, false);
        return { rendered, samples: this._targetView('s16').subarray(0, frames * 2) };
    }

    /**
     * Renders left.length frames into two channel arrays (Web Audio's
     * layout); the frames of song written. Makes no garbage.
     */
    renderChannels(left, right) {
        const frames = left.length;
        const rendered = this._render(frames, true);
        const samples = this._targetView('f32');
        for (let i = 0, j = 0; i < frames; ++i, j += 2) {
            left[i] = samples[j];
            right[i] = samples[j + 1];
        }
        return rendered;
    }

    /**
     * The cells of a pattern as a tracker shows them: rows, channels and
     * five bytes a cell (note: 0 none, 1..96 from C-0, 255 key off;
     * instrument; volume column; effect; parameter), row by row; null when
     * there is no such pattern.
     */
    cells(pattern) {
        const e = this._e;
        const engine = this.engine;
        if (!this._view) {
            const bytes = this._bytes ?? engine.builtinImage();
            this._view = engine._withBytes(bytes, (address, size) => e.qz5m_web_view_open(address, size));
            if (!this._view) throw new Qz5mError('there is not enough memory', 'memory');
        }
        const at = engine._scratch;
        const address = e.qz5m_web_view_cells(this._view, pattern, at);
        const { i32, u8 } = engine.heap();
        const rows = i32[at >> 2];
        if (!address && rows === 0 && (pattern < 0 || pattern >= this.info.patterns)) return null;
        const channels = this.info.channels;
        return { rows, channels, data: address ? u8.slice(address, address + rows * channels * 5) : new Uint8Array(rows * channels * 5) };
    }

    /** Releases the song in the engine; the object is of no more use. */
    close() {
        if (!this.player) return;
        const e = this.engine.exports;
        if (this._view) e.qz5m_web_view_close(this._view);
        if (this._target) e.qz5m_free(this._target);
        e.qz5m_close(this.player);
        this.player = 0;
        this._view = 0;
        this._target = 0;
        this._capacity = 0;
    }
}
