import { describe, expect, it } from 'vitest';
import { ChunkStore } from './chunk-store';
import {
	AUDIO_TYPES,
	VIDEO_TYPES,
	audioFileName,
	formatDuration,
	frameLayout,
	parseManifest,
	pickType,
	plainType,
	recordingBase,
	videoFileName
} from './recorder-files';

const ID = '0123abcd-0000-4000-8000-000000000001';

describe('formats and files', () => {
	it.each([
		[['video/webm'], VIDEO_TYPES, 'video/webm'],
		[['video/mp4', 'video/webm'], VIDEO_TYPES, 'video/mp4'],
		[[], VIDEO_TYPES, ''],
		[['audio/webm;codecs=opus', 'audio/webm'], AUDIO_TYPES, 'audio/webm;codecs=opus']
	])('supported %o picks %s', (supported, types, expected) => {
		expect(pickType(types, (t) => supported.includes(t))).toBe(expected);
	});

	it('bases files on the call id, or "call" for anything else', () => {
		expect(recordingBase(ID, 5)).toBe(`calls/${ID}-5`);
		expect(recordingBase('../x', 5)).toBe('calls/call-5');
		expect(plainType('video/webm;codecs=vp8,opus', 'video/mp4')).toBe('video/webm');
		expect(plainType('', 'video/mp4')).toBe('video/mp4');
	});

	const at = new Date(2026, 11, 15, 9, 5).getTime();
	it.each([
		['Revisione sito', 'video/mp4', 'it', 'Revisione sito – 15 dic 2026 9.05.mp4', videoFileName],
		[' / // ', 'video/webm', 'en', 'Call – Dec 15, 2026 9.05.webm', videoFileName],
		['a\\b\u0007c', 'audio/mp4', 'en', 'a b c – Dec 15, 2026 9.05.m4a', audioFileName],
		['x', 'audio/ogg', 'it', 'x – 15 dic 2026 9.05.ogg', audioFileName],
		['x', '', 'it', 'x – 15 dic 2026 9.05.webm', audioFileName]
	] as const)('%j (%s, %s) is named %s', (subject, type, lang, expected, name) => {
		expect(name(subject, at, type, lang === 'it' ? 'Chiamata' : 'Call', lang)).toBe(expected);
	});

	it('cuts long subjects to 120 characters', () => {
		expect(
			videoFileName('x'.repeat(200), at, 'video/mp4', 'C', 'en').startsWith(`${'x'.repeat(120)} – `)
		).toBe(true);
	});

	it.each([
		[0, '00:00'],
		[59_999, '00:59'],
		[61_000, '01:01'],
		[3_600_000, '1:00:00'],
		[10_800_000, '3:00:00']
	])('%i ms reads %s', (ms, text) => {
		expect(formatDuration(ms)).toBe(text);
	});
});

describe('recovery manifests', () => {
	const base = `calls/${ID}-5`;
	const manifest = (over: Record<string, unknown> = {}) =>
		JSON.stringify({
			callId: ID,
			company: '42',
			title: 'T',
			startedAt: 5,
			audioType: 'audio/webm',
			videoType: 'video/webm',
			audio: `${base}.audio.webm`,
			video: `${base}.webm`,
			...over
		});

	it.each([
		['its own files', `${base}.json`, manifest(), true],
		['no video', `${base}.json`, manifest({ video: null }), true],
		['not JSON', `${base}.json`, '{', false],
		['audio elsewhere', `${base}.json`, manifest({ audio: '/home/x/.ssh/id_rsa' }), false],
		[
			'audio of another recording',
			`${base}.json`,
			manifest({ audio: 'calls/other.audio.webm' }),
			false
		],
		['video climbing out', `${base}.json`, manifest({ video: `${base}/../../x.webm` }), false],
		['a path outside calls/', 'other/x.json', manifest(), false],
		['a path with dots', 'calls/../x.json', manifest(), false]
	])('%s: accepted %s', (_, path, text, ok) => {
		expect(parseManifest(path, text) !== null).toBe(ok);
	});
});

describe('painted frame', () => {
	it.each([
		[1, false, [{ x: 12, y: 12, w: 1256, h: 696 }]],
		[
			3,
			false,
			[
				{ x: 12, y: 12, w: 622, h: 342 },
				{ x: 646, y: 12, w: 622, h: 342 },
				{ x: 12, y: 366, w: 622, h: 342 }
			]
		],
		[
			2,
			true,
			[
				{ x: 1008, y: 12, w: 260, h: 150 },
				{ x: 1008, y: 174, w: 260, h: 150 }
			]
		]
	])('%i tiles, screen %s', (n, screen, tiles) => {
		const layout = frameLayout(n, screen);
		expect(layout.tiles).toEqual(tiles);
		expect(layout.screen).toEqual(screen ? { x: 12, y: 12, w: 984, h: 696 } : null);
	});

	it('shrinks the side column for many tiles', () => {
		expect(frameLayout(6, true).tiles[0]!.h).toBe((720 - 12 * 7) / 6);
	});
});

describe('chunk store', () => {
	const writer = (failAt: number[]) => {
		const written: string[] = [];
		let n = 0;
		return {
			written,
			append: async (_: string, chunk: string) => {
				n += 1;
				if (failAt.includes(n)) throw new Error('disk full');
				await new Promise((r) => setTimeout(r, 5 - (n % 3)));
				written.push(chunk);
			}
		};
	};
	const blob = (s: string) => s;

	it('writes in order', async () => {
		const w = writer([]);
		const store = new ChunkStore('video', 'calls/x.webm', w, () => undefined);
		for (const s of ['a', 'b', 'c', 'd']) void store.add(blob(s));
		await store.settled();
		expect(w.written).toEqual(['a', 'b', 'c', 'd']);
	});

	it('keeps a failed audio chunk and every later one in memory', async () => {
		const w = writer([2]);
		let failures = 0;
		const store = new ChunkStore('audio', 'calls/x.audio.webm', w, () => (failures += 1));
		for (const s of ['a', 'b', 'c']) void store.add(blob(s));
		await store.settled();
		expect(w.written).toEqual(['a']);
		expect(store.memory).toEqual(['b', 'c']);
		expect([store.failed, failures]).toEqual([true, 1]);
	});

	it('drops a failed video chunk and goes on writing', async () => {
		const w = writer([2]);
		const store = new ChunkStore('video', 'calls/x.webm', w, () => undefined);
		for (const s of ['a', 'b', 'c']) void store.add(blob(s));
		await store.settled();
		expect(w.written).toEqual(['a', 'c']);
		expect(store.memory).toEqual([]);
	});

	it('keeps everything in memory without a file', async () => {
		const store = new ChunkStore('audio', null, writer([]), () => undefined);
		void store.add(blob('a'));
		await store.settled();
		expect(store.memory).toHaveLength(1);
	});
});
