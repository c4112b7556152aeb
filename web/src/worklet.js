// The AudioWorkletProcessor that plays a song: its own engine instance on
// the audio thread, the song loaded there from bytes the page sends, and
// every render quantum rendered straight into Web Audio's output arrays.
//
// process() calls only the render and position calls, which allocate
// nothing in the module, and makes no JavaScript garbage while no row
// changes; loading, seeking and the rest happen in the message handler,
// between quanta.
import { instantiate, Qz5mError } from './engine.js';

// Render quanta are 128 frames; room for more in case a browser hands out
// longer ones (rendered in several calls, never by allocating in process).
const reservedFrames = 1024;

class Qz5mProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.engine = instantiate(options.processorOptions.module);
        this.song = null;
        this.playing = false;
        this.ended = false;
        this.at = { order: -1, pattern: -1, row: -1, tick: 0, frame: 0, seconds: 0, pass: 0, ended: false };
        this.port.onmessage = (event) => this.receive(event.data);
    }

    receive(message) {
        let value;
        try {
            value = this.handle(message);
        } catch (error) {
            this.port.postMessage({
                type: 'error',
                id: message.id,
                message: error.message,
                status: error.status ?? 'internal',
                report: error.report ?? null,
            });
            return;
        }
        if (message.id !== undefined) this.port.postMessage({ type: 'done', id: message.id, value });
    }

    // Does what message asks; what it answers, if anything.
    handle(message) {
        switch (message.type) {
            case 'load': {
                const song = this.engine.open(message.bytes, { rate: sampleRate });
                song.reserve(reservedFrames);
                song.repeats = message.repeats;
                song.muted = message.muted;
                this.song?.close();
                this.song = song;
                this.playing = false;
                this.ended = false;
                this.at.order = -1;
                this.tell();
                break;
            }
            case 'unload':
                this.song?.close();
                this.song = null;
                this.playing = false;
                break;
            case 'play':
                if (this.ended) this.restart();
                this.playing = true;
                break;
            case 'pause':
                this.playing = false;
                break;
            case 'stop':
                this.playing = false;
                this.restart();
                break;
            case 'seek':
                this.need().seek(message.seconds);
                this.ended = false;
                this.tell();
                break;
            case 'position':
                this.need().setPosition(message.order, message.row);
                this.ended = false;
                break;
            case 'repeats':
                if (this.song) this.song.repeats = message.repeats;
                break;
            case 'muted':
                if (this.song) this.song.muted = message.muted;
                break;
            case 'allocations':
                return this.engine.allocations;
            default:
                throw new Qz5mError(`unknown message '${message.type}'`, 'argument');
        }
    }

    need() {
        if (!this.song) throw new Qz5mError('no song is loaded', 'argument');
        return this.song;
    }

    restart() {
        if (!this.song) return;
        this.song.seekFrame(0);
        this.ended = false;
        this.tell();
    }

    // Where the song is, heard at the context's time time, when its row has
    // changed (or always, when forced).
    tell(time = currentTime, force = true) {
        const at = this.at;
        const order = at.order;
        const row = at.row;
        this.song.position(at);
        if (!force && at.order === order && at.row === row) return;
        this.port.postMessage({
            type: 'position',
            order: at.order,
            pattern: at.pattern,
            row: at.row,
            seconds: at.seconds,
            pass: at.pass,
            ended: at.ended,
            time,
        });
    }

    process(inputs, outputs) {
        // Two output channels, as the node is made.
        const [left, right] = outputs[0];
        if (!this.playing || !this.song || !right) return true;
        const frames = left.length;
        for (let done = 0; done < frames && !this.ended; ) {
            const count = Math.min(reservedFrames, frames - done);
            const whole = count === frames;
            const rendered = this.song.renderChannels(
                whole ? left : left.subarray(done, done + count),
                whole ? right : right.subarray(done, done + count),
            );
            done += count;
            if (rendered < count) {
                this.ended = true;
                this.playing = false;
                this.port.postMessage({ type: 'ended', time: currentTime + (done - count + rendered) / sampleRate });
            }
        }
        this.tell(currentTime + frames / sampleRate, this.ended);
        return true;
    }
}

registerProcessor('qz5m', Qz5mProcessor);
