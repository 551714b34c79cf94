// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UploadRequest } from '$lib/api/uploads';
import {
	CallRecorder,
	RECORDING_LIMIT_MS,
	type MediaRecorderLike,
	type RecorderDeps,
	type RecorderDisk
} from './call-recorder.svelte';
import type { Painter } from './scene-painter';

const ID = '0123abcd-0000-4000-8000-000000000001';
const AT = new Date(2026, 11, 15, 9, 5).getTime();
const BASE = `calls/${ID}-${AT}`;

/** The application data folder as a map of files, with writes that can be made to fail. */
class FakeDisk implements RecorderDisk {
	files = new Map<string, Uint8Array>();
	log: string[] = [];
	private appends = new Map<string, number>();
	failAppend: (path: string, n: number) => boolean = () => false;
	failCreate = false;

	async mkdir() {}
	async create(path: string) {
		if (this.failCreate) throw new Error('read-only');
		this.files.set(path, new Uint8Array());
		this.log.push(`create ${path}`);
	}
	async append(path: string, bytes: Uint8Array) {
		const n = (this.appends.get(path) ?? 0) + 1;
		this.appends.set(path, n);
		// Later writes finish first unless the store waits for each one.
		await new Promise((r) => setTimeout(r, n % 2 ? 4 : 1));
		if (this.failAppend(path, n)) throw new Error('disk full');
		const old = this.files.get(path) ?? new Uint8Array();
		const out = new Uint8Array(old.length + bytes.length);
		out.set(old);
		out.set(bytes, old.length);
		this.files.set(path, out);
		this.log.push(`append ${path} ${new TextDecoder().decode(bytes)}`);
	}
	async writeText(path: string, text: string) {
		this.files.set(path, new TextEncoder().encode(text));
		this.log.push(`write ${path}`);
	}
	async readText(path: string) {
		const f = this.files.get(path);
		if (!f) throw new Error('missing');
		this.log.push(`read ${path}`);
		return new TextDecoder().decode(f);
	}
	async size(path: string) {
		return this.files.get(path)?.length ?? 0;
	}
	async read(path: string, offset: number, length: number) {
		this.log.push(`read ${path}`);
		return (this.files.get(path) ?? new Uint8Array()).slice(offset, offset + length);
	}
	async remove(path: string) {
		this.files.delete(path);
		this.log.push(`remove ${path}`);
	}
	async list(folder: string) {
		return [...this.files.keys()]
			.filter((p) => p.startsWith(`${folder}/`))
			.map((p) => p.slice(folder.length + 1));
	}
	text(path: string) {
		return new TextDecoder().decode(this.files.get(path));
	}
}

class FakeRecorder implements MediaRecorderLike {
	state = 'inactive';
	mimeType = '';
	ondataavailable: ((event: { data: Blob }) => void) | null = null;
	onstop: (() => void) | null = null;
	constructor(
		readonly kind: 'audio' | 'video',
		readonly options: MediaRecorderOptions,
		private readonly actual: string | undefined
	) {}
	start() {
		this.state = 'recording';
		this.mimeType = this.actual ?? this.options.mimeType ?? '';
	}
	emit(text: string) {
		this.ondataavailable?.({ data: new Blob([text]) });
	}
	stop() {
		this.state = 'inactive';
		queueMicrotask(() => this.onstop?.());
	}
}

const painter = (): Painter & { calls: string[] } => {
	const calls: string[] = [];
	return {
		calls,
		fillStyle: '',
		font: '',
		textAlign: '',
		textBaseline: '',
		fillRect: (...a) => void calls.push(`rect ${a.join(',')}`),
		beginPath: () => undefined,
		arc: () => undefined,
		fill: () => undefined,
		rect: () => undefined,
		save: () => undefined,
		restore: () => undefined,
		clip: () => undefined,
		drawImage: () => undefined,
		fillText: (t) => void calls.push(`text ${t}`),
		measureText: (t) => ({ width: t.length * 9 })
	};
};

interface World {
	deps: RecorderDeps;
	disk: FakeDisk;
	recorders: FakeRecorder[];
	uploads: { file?: File; request?: UploadRequest; bytes?: string; folder?: string }[];
	logs: string[];
}

function world(
	opts: {
		disk?: boolean;
		supported?: string[];
		actual?: { audio?: string; video?: string };
		canvas?: boolean;
		analysis?: boolean;
	} = {}
): World {
	const disk = new FakeDisk();
	const recorders: FakeRecorder[] = [];
	const uploads: World['uploads'] = [];
	const logs: string[] = [];
	const track = (id: string) => ({ id, kind: 'audio' }) as unknown as MediaStreamTrack;
	const stream = (tracks: MediaStreamTrack[]) =>
		({
			getAudioTracks: () => tracks.filter((t) => t.kind === 'audio'),
			getVideoTracks: () => tracks.filter((t) => t.kind === 'video')
		}) as unknown as MediaStream;
	const deps: RecorderDeps = {
		disk: opts.disk === false ? null : disk,
		media: {
			isTypeSupported: (t) => (opts.supported ?? ['audio/webm', 'video/webm']).includes(t),
			recorder: (s, options) => {
				const kind = options.videoBitsPerSecond ? 'video' : 'audio';
				const r = new FakeRecorder(kind, options, opts.actual?.[kind]);
				recorders.push(r);
				return r;
			},
			audioContext: () => ({
				state: 'running',
				resume: async () => undefined,
				close: async () => undefined,
				createMediaStreamDestination: () => ({
					stream: stream([track('mix')]),
					channelCount: 2
				}),
				createMediaStreamSource: () => ({ connect: () => undefined, disconnect: () => undefined })
			}),
			stream,
			canvas: () => ({
				painter: () => (opts.canvas === false ? null : painter()),
				captureStream: () =>
					stream([{ id: 'canvas', kind: 'video' } as unknown as MediaStreamTrack])
			}),
			sources: () => ({
				of: () => ({ videoWidth: 0, videoHeight: 0 }),
				keepOnly: () => undefined,
				release: () => undefined
			})
		},
		services: {
			findAnalysisFiles: async () =>
				opts.analysis === false ? null : { instance: 'an-1', block: 'files' },
			ensureRecordingsFolder: async () => 'folder-1',
			uploadFile: async (_c, _i, _b, file, folder) => {
				uploads.push({ file, folder, bytes: await file.text() });
			},
			uploadInParts: async (request, onProgress) => {
				const bytes = await request.source.read(0, request.source.size);
				onProgress(1);
				uploads.push({ request, bytes: new TextDecoder().decode(bytes) });
			}
		},
		now: () => AT,
		log: (what) => void logs.push(what)
	};
	return { deps, disk, recorders, uploads, logs };
}

const scene = () => ({
	tiles: [{ key: 'me', name: 'Marta Team', stream: null, video: false }],
	screen: null
});
const start = async (w: World, id = ID) => {
	const r = new CallRecorder(w.deps);
	await r.start({ callId: id, company: '42', title: 'Sito' }, {}, scene);
	return r;
};
const audioOf = (w: World) => w.recorders.find((r) => r.kind === 'audio')!;
const videoOf = (w: World) => w.recorders.find((r) => r.kind === 'video')!;

afterEach(() => vi.useRealTimers());

describe('formats the recorder really records', () => {
	it.each([
		// supported by the check, what the recorder reports once started, files and upload types
		[['audio/mp4', 'video/mp4'], {}, '.audio.m4a', '.mp4', 'audio/mp4', 'video/mp4'],
		[
			[],
			{ audio: 'audio/webm;codecs=opus', video: 'video/webm;codecs=vp8,opus' },
			'.audio.webm',
			'.webm',
			'audio/webm',
			'video/webm'
		],
		// No type listed as supported and a recorder that records mp4: named and typed mp4.
		[
			[],
			{ audio: 'audio/mp4', video: 'video/mp4;codecs=avc1' },
			'.audio.m4a',
			'.mp4',
			'audio/mp4',
			'video/mp4'
		],
		// Nothing known at all: the extension and the type agree on webm.
		[[], {}, '.audio.webm', '.webm', 'audio/webm', 'video/webm']
	])(
		'supported %j, recorded %j',
		async (supported, given, audioExt, videoExt, audioType, videoType) => {
			const actual: { audio?: string; video?: string } = given;
			const w = world({ supported, actual });
			const r = await start(w);
			audioOf(w).emit('a1');
			videoOf(w).emit('v1');
			await r.stop();
			const manifest = JSON.parse(w.disk.text(`${BASE}.json`));
			expect([manifest.audio, manifest.video]).toEqual([BASE + audioExt, BASE + videoExt]);
			expect(manifest.audioType).toBe(actual.audio ?? supported[0] ?? '');
			await r.save('42', 'audio', 'S', 'Call', 'en');
			expect(w.uploads[0]!.file!.type).toBe(audioType);
			expect(w.uploads[0]!.file!.name.endsWith(audioExt.slice('.audio'.length))).toBe(true);
			const v = world({ supported, actual });
			const rv = await start(v);
			videoOf(v).emit('v1');
			await rv.stop();
			await rv.save('42', 'video', 'S', 'Call', 'en');
			expect(v.uploads[0]!.request!.type).toBe(videoType);
			expect(v.uploads[0]!.request!.name.endsWith(videoExt)).toBe(true);
		}
	);
});

describe('files on disk', () => {
	it('writes the manifest once, with its members in order, then every chunk in order', async () => {
		const w = world();
		const r = await start(w);
		for (const c of ['a1', 'a2', 'a3']) audioOf(w).emit(c);
		videoOf(w).emit('v1');
		audioOf(w).emit('');
		await r.stop();
		expect(Object.keys(JSON.parse(w.disk.text(`${BASE}.json`)))).toEqual([
			'callId',
			'company',
			'title',
			'startedAt',
			'audioType',
			'videoType',
			'audio',
			'video'
		]);
		expect(w.disk.text(`${BASE}.audio.webm`)).toBe('a1a2a3');
		expect(w.disk.text(`${BASE}.webm`)).toBe('v1');
		expect([r.state, r.audioBytes, r.videoBytes, r.hasVideo]).toEqual(['stopped', 6, 2, true]);
	});

	it('names the files "call" for an id that is not a call id', async () => {
		const w = world();
		const r = await start(w, '../../etc');
		await r.stop();
		expect([...w.disk.files.keys()].sort()).toEqual([
			`calls/call-${AT}.audio.webm`,
			`calls/call-${AT}.json`,
			`calls/call-${AT}.webm`
		]);
	});

	it('goes on in memory when the folder cannot be written', async () => {
		const w = world();
		w.disk.failCreate = true;
		const r = await start(w);
		audioOf(w).emit('a1');
		videoOf(w).emit('v1');
		await r.stop();
		expect(w.logs).toContain('call recording disk');
		expect([r.error, r.state]).toEqual([null, 'stopped']);
		await r.save('42', 'audio', '', 'Call', 'en');
		expect(w.uploads[0]!.bytes).toBe('a1');
	});

	it('records audio only when the canvas cannot be painted', async () => {
		const w = world({ canvas: false });
		const r = await start(w);
		audioOf(w).emit('a1');
		await r.stop();
		expect(w.recorders.map((x) => x.kind)).toEqual(['audio']);
		expect(w.logs).toContain('call video recording');
		expect(JSON.parse(w.disk.text(`${BASE}.json`)).video).toBeNull();
		expect(r.hasVideo).toBe(false);
	});

	it('comes back to "idle" when nothing was recorded', async () => {
		const w = world();
		const r = await start(w);
		await r.stop();
		expect(r.state).toBe('idle');
		expect(r.limitReached).toBe(false);
	});

	it('stops by itself after three hours and keeps what it has', async () => {
		vi.useFakeTimers();
		const w = world({ disk: false, canvas: false });
		const r = await start(w);
		audioOf(w).emit('a1');
		await vi.advanceTimersByTimeAsync(RECORDING_LIMIT_MS - 1);
		expect([r.state, r.limitReached]).toEqual(['recording', false]);
		await vi.advanceTimersByTimeAsync(1);
		await vi.runOnlyPendingTimersAsync();
		expect([r.state, r.audioBytes, r.limitReached]).toEqual(['stopped', 2, true]);
	});
});

describe('a chunk the disk refuses', () => {
	it('keeps the audio complete: the bytes written plus the failed chunk and every later one', async () => {
		const w = world();
		w.disk.failAppend = (path, n) => path.endsWith('.audio.webm') && n === 2;
		const r = await start(w);
		for (const c of ['a1', 'a2', 'a3']) audioOf(w).emit(c);
		await r.stop();
		expect(w.disk.text(`${BASE}.audio.webm`)).toBe('a1');
		expect([r.error, r.diskFailed]).toEqual(['disk', { audio: true, video: false }]);
		await r.save('42', 'audio', 'S', 'Call', 'en');
		expect(w.uploads[0]!.bytes).toBe('a1a2a3');
		expect(w.disk.files.size).toBe(0);
	});

	it('marks the video, which keeps only what was written', async () => {
		const w = world();
		w.disk.failAppend = (path, n) => path.endsWith(`${AT}.webm`) && n === 2;
		const r = await start(w);
		for (const c of ['v1', 'v2', 'v3']) videoOf(w).emit(c);
		audioOf(w).emit('a1');
		await r.stop();
		expect([r.error, r.diskFailed]).toEqual(['disk', { audio: false, video: true }]);
		expect(w.disk.text(`${BASE}.webm`)).toBe('v1v3');
		expect(w.disk.text(`${BASE}.audio.webm`)).toBe('a1');
	});
});

describe('saving', () => {
	it('fails with "no-analysis", leaving the files and the state "stopped"', async () => {
		const w = world({ analysis: false });
		const r = await start(w);
		audioOf(w).emit('a1');
		await r.stop();
		await expect(r.save('42', 'audio', '', 'Call', 'en')).rejects.toThrow('no-analysis');
		expect([r.state, r.error, w.disk.files.size]).toEqual(['stopped', 'no-analysis', 3]);
	});

	it('uploads the video in parts from its file, team-only in the folder, with progress', async () => {
		const w = world();
		const r = await start(w);
		videoOf(w).emit('v1');
		videoOf(w).emit('v2');
		await r.stop();
		await r.save('42', 'video', 'Sito / nuovo', 'Call', 'it');
		const request = w.uploads[0]!.request!;
		expect(request).toMatchObject({
			company: '42',
			instance: 'an-1',
			block: 'files',
			folder: 'folder-1',
			name: 'Sito nuovo – 15 dic 2026 9.05.webm',
			teamOnly: true
		});
		expect([w.uploads[0]!.bytes, r.progress, r.state]).toEqual(['v1v2', 0, 'saved']);
		expect(w.disk.files.size).toBe(0);
	});

	it('gives the named file for a download, and nothing before a start', async () => {
		const w = world({ disk: false });
		expect(await new CallRecorder(w.deps).file('audio', '', 'Call', 'en')).toBeNull();
		const r = await start(w);
		audioOf(w).emit('a1');
		await r.stop();
		const file = (await r.file('audio', '', 'Chiamata', 'it'))!;
		expect([file.name, await file.text()]).toEqual(['Chiamata – 15 dic 2026 9.05.webm', 'a1']);
	});
});

describe('recovery', () => {
	const seed = (
		disk: FakeDisk,
		manifest: Record<string, unknown>,
		files: Record<string, string>
	) => {
		const path = `${BASE}.json`;
		disk.files.set(
			path,
			new TextEncoder().encode(
				JSON.stringify({
					callId: ID,
					company: '42',
					title: 'Sito',
					startedAt: AT,
					audioType: 'audio/mp4',
					videoType: 'video/mp4',
					audio: `${BASE}.audio.m4a`,
					video: `${BASE}.mp4`,
					...manifest
				})
			)
		);
		for (const [p, text] of Object.entries(files))
			disk.files.set(p, new TextEncoder().encode(text));
		return path;
	};

	it('offers the recording of a manifest over its own files, and saves its video in parts', async () => {
		const w = world();
		const path = seed(w.disk, {}, { [`${BASE}.audio.m4a`]: 'aa', [`${BASE}.mp4`]: 'vvv' });
		const r = (await CallRecorder.recover(path, w.deps))!;
		expect([r.state, r.audioBytes, r.videoBytes, r.meta?.title]).toEqual(['stopped', 2, 3, 'Sito']);
		await r.save('42', 'video', '', 'Call', 'en');
		expect(w.uploads[0]!.request!.type).toBe('video/mp4');
		expect(w.uploads[0]!.bytes).toBe('vvv');
		expect(w.disk.files.size).toBe(0);
	});

	it('deletes a recording with nothing in it and offers nothing', async () => {
		const w = world();
		const path = seed(w.disk, { video: null }, { [`${BASE}.audio.m4a`]: '' });
		expect(await CallRecorder.recover(path, w.deps)).toBeNull();
		expect(w.disk.files.size).toBe(0);
	});

	it.each([
		['audio outside calls/', { audio: 'stores/account.json' }],
		['video of another recording', { video: `calls/${ID}-1.mp4` }],
		['not a manifest', null]
	])('%s: nothing but the manifest is read or deleted', async (_, manifest) => {
		const w = world();
		w.disk.files.set('stores/account.json', new TextEncoder().encode('{"token":"x"}'));
		w.disk.files.set(`calls/${ID}-1.mp4`, new TextEncoder().encode('other'));
		const path = manifest
			? seed(w.disk, manifest, {})
			: (w.disk.files.set(`${BASE}.json`, new TextEncoder().encode('{')), `${BASE}.json`);
		expect(await CallRecorder.recover(path, w.deps)).toBeNull();
		expect(w.disk.log.filter((l) => !l.endsWith(`${BASE}.json`))).toEqual([]);
		expect(w.disk.files.has('stores/account.json')).toBe(true);
		expect(w.disk.files.has(`calls/${ID}-1.mp4`)).toBe(true);
	});

	it.each(['calls/../stores/account.json', 'stores/x.json', 'calls/a.b.json'])(
		'refuses the path %s without reading it',
		async (path) => {
			const w = world();
			expect(await CallRecorder.recover(path, w.deps)).toBeNull();
			expect(w.disk.log).toEqual([]);
		}
	);

	it('lists the manifests of "calls" in name order, nothing outside the shell', async () => {
		const w = world();
		for (const p of ['calls/b-2.json', 'calls/a-1.json', 'calls/a-1.mp4', 'calls/x y.json'])
			w.disk.files.set(p, new Uint8Array());
		expect(await CallRecorder.listRecoveryManifests(w.disk)).toEqual([
			'calls/a-1.json',
			'calls/b-2.json'
		]);
		expect(await CallRecorder.listRecoveryManifests(null)).toEqual([]);
	});
});
