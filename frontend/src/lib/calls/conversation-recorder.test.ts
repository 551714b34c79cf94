// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	CONVERSATION_LIMIT_MS,
	ConversationRecorder,
	KeptRecordings,
	conversationMegabytes,
	levelOf,
	type ConversationDeps,
	type PausableRecorder
} from './conversation-recorder.svelte';

class FakeMic implements PausableRecorder {
	state = 'inactive';
	mimeType = '';
	ondataavailable: ((event: { data: Blob }) => void) | null = null;
	onstop: (() => void) | null = null;
	constructor(private readonly type: string) {}
	start() {
		this.state = 'recording';
		this.mimeType = this.type;
	}
	pause() {
		this.state = 'paused';
	}
	resume() {
		this.state = 'recording';
	}
	stop() {
		this.state = 'inactive';
		// The last slice comes before the stop, as a real recorder does.
		this.ondataavailable?.({ data: new Blob(['tail']) });
		queueMicrotask(() => this.onstop?.());
	}
}

function world(
	opts: { refuse?: boolean; failUpload?: number; type?: string; meter?: boolean } = {}
) {
	const toasts: string[] = [];
	const uploads: File[] = [];
	const recorders: FakeMic[] = [];
	let uploadsTried = 0;
	const stopped: string[] = [];
	const deps: ConversationDeps = {
		microphone: async () => {
			if (opts.refuse) throw new Error('NotAllowedError');
			return {
				getTracks: () => [{ stop: () => void stopped.push('mic') }]
			} as unknown as MediaStream;
		},
		isTypeSupported: (t) => t === 'audio/webm;codecs=opus',
		recorder: () => {
			const r = new FakeMic(opts.type ?? 'audio/mp4');
			recorders.push(r);
			return r;
		},
		analyser: () =>
			opts.meter === false
				? null
				: { read: () => new Uint8Array(512).fill(160), close: () => undefined },
		ensureFolder: async () => 'folder-1',
		upload: async (_c, _i, _b, file) => {
			uploadsTried += 1;
			if (opts.failUpload !== undefined && uploadsTried <= opts.failUpload)
				throw new Error('quilo-api 500');
			uploads.push(file);
		},
		toast: {
			success: (t) => void toasts.push(`ok ${t}`),
			error: (t) => void toasts.push(`error ${t}`),
			info: (t) => void toasts.push(`info ${t}`)
		},
		texts: () => ({
			defaultSubject: 'Conversation',
			saved: 'Saved',
			keptHere: 'The recording stays here: try again.',
			noPermission: 'No microphone',
			tooLong: 'Three hours'
		}),
		language: () => 'en',
		now: () => Date.now(),
		frame: (cb) => void setTimeout(cb, 16),
		kept: new KeptRecordings()
	};
	const make = (onsaved?: () => void) =>
		new ConversationRecorder(deps, '42', 'an-1', 'files', onsaved);
	return { deps, toasts, uploads, recorders, stopped, make };
}

beforeEach(() => {
	vi.useFakeTimers();
	vi.setSystemTime(new Date(2026, 11, 15, 9, 5));
});
afterEach(() => vi.useRealTimers());

const talk = (w: ReturnType<typeof world>, text: string) =>
	w.recorders.at(-1)!.ondataavailable?.({ data: new Blob([text]) });

describe('conversation recorder', () => {
	it('counts recorded time without the pauses', async () => {
		const w = world();
		const r = w.make();
		await r.start();
		await vi.advanceTimersByTimeAsync(60_000);
		r.pause();
		await vi.advanceTimersByTimeAsync(600_000);
		expect([r.state, r.elapsed]).toEqual(['paused', 60_000]);
		r.resume();
		await vi.advanceTimersByTimeAsync(30_000);
		await r.stop();
		expect([r.state, r.elapsed]).toEqual(['stopped', 90_000]);
		expect(w.stopped).toEqual(['mic']);
	});

	it('stops by itself at three hours of recorded time, with a notice, and offers the recording', async () => {
		const w = world({ meter: false });
		const r = w.make();
		await r.start();
		talk(w, 'hello');
		r.pause();
		await vi.advanceTimersByTimeAsync(3_600_000);
		r.resume();
		await vi.advanceTimersByTimeAsync(CONVERSATION_LIMIT_MS - 1_000);
		expect(r.state).toBe('recording');
		await vi.advanceTimersByTimeAsync(1_000);
		expect(w.toasts).toEqual(['info Three hours']);
		expect([r.state, r.elapsed, await r.recording?.text()]).toEqual([
			'stopped',
			CONVERSATION_LIMIT_MS,
			'hellotail'
		]);
	});

	it('keeps the last 48 levels, and only zeros while paused', async () => {
		const w = world();
		const r = w.make();
		await r.start();
		await vi.advanceTimersByTimeAsync(10_000);
		expect(r.levels).toHaveLength(48);
		expect(r.levels.at(-1)).toBeCloseTo(1);
		r.pause();
		await vi.advanceTimersByTimeAsync(1_000);
		expect(r.levels.at(-1)).toBe(0);
	});

	it('stays idle when the microphone is refused', async () => {
		const w = world({ refuse: true });
		const r = w.make();
		await r.start();
		expect([r.state, w.toasts]).toEqual(['idle', ['error No microphone']]);
	});

	it('saves with the recorder type, a cleaned subject and the type without parameters', async () => {
		const w = world({ type: 'audio/webm;codecs=opus' });
		let saved = 0;
		const r = w.make(() => void (saved += 1));
		await r.start();
		await r.stop();
		r.subject = 'Costi / fornitori\nmarzo';
		expect(await r.save()).toBe(true);
		expect([w.uploads[0]!.name, w.uploads[0]!.type]).toEqual([
			'Costi fornitori marzo – Dec 15, 2026 9.05.webm',
			'audio/webm'
		]);
		expect([r.state, r.recording, r.subject, saved, w.toasts]).toEqual([
			'idle',
			null,
			'',
			1,
			['ok Saved']
		]);
	});

	it('saves on leaving the activation, with the default subject', async () => {
		const w = world();
		const r = w.make();
		await r.start();
		talk(w, 'x');
		await r.goAway();
		expect(w.uploads.map((f) => f.name)).toEqual(['Conversation – Dec 15, 2026 9.05.m4a']);
		expect(w.stopped).toEqual(['mic']);
	});

	it('keeps a recording whose save failed on leaving: the activation gets it back "stopped"', async () => {
		const w = world({ failUpload: 1 });
		const r = w.make();
		await r.start();
		talk(w, 'words');
		r.subject = 'Bilancio';
		await vi.advanceTimersByTimeAsync(5_000);
		await r.goAway();
		expect(w.toasts).toEqual(['error quilo-api 500 The recording stays here: try again.']);
		const again = w.make();
		expect([again.state, again.subject, again.elapsed, await again.recording?.text()]).toEqual([
			'stopped',
			'Bilancio',
			5_000,
			'wordstail'
		]);
		// Another activation has nothing waiting.
		expect(new ConversationRecorder(w.deps, '42', 'an-2', 'files').state).toBe('idle');
		expect(await again.save()).toBe(true);
		expect(w.make().state).toBe('idle');
	});

	it('keeps a failed manual save in the recorder for another try', async () => {
		const w = world({ failUpload: 1 });
		const r = w.make();
		await r.start();
		await r.stop();
		expect(await r.save()).toBe(false);
		expect(r.state).toBe('stopped');
		expect(await r.save()).toBe(true);
	});

	it('discards on the second press; closing the dialog disarms', async () => {
		const w = world();
		const r = w.make();
		await r.start();
		await r.stop();
		r.discard();
		r.closeDialog();
		expect([r.state, r.discardArmed]).toEqual(['stopped', false]);
		r.discard();
		r.discard();
		expect([r.state, r.recording]).toEqual(['idle', null]);
	});
});

describe('conversation numbers', () => {
	it.each([
		[15_400_000, 'en-GB', '15.4'],
		[15_400_000, 'it-IT', '15,4'],
		[12_000_000, 'en-GB', '12'],
		[940_000, 'it-IT', '0,9']
	])('%i bytes in %s read %s MB', (bytes, tag, text) => {
		expect(conversationMegabytes(bytes, tag)).toBe(text);
	});

	it.each([
		[128, 0],
		[160, 1],
		[136, 0.25]
	])('samples of %i give the level %d', (sample, level) => {
		expect(levelOf(new Uint8Array(512).fill(sample))).toBeCloseTo(level);
	});
});
