import { describe, expect, it } from 'vitest';
import {
	chapterAt,
	clampSeek,
	keyAction,
	nextChapter,
	parseChapters,
	previousChapter,
	readVolume,
	roundVolume,
	WatchedCounter
} from './player';

describe('chapters', () => {
	it('reads starts, keeps titles, drops broken blocks and sorts by start', () => {
		const text = [
			'WEBVTT',
			'',
			'2',
			'00:01:05.500 --> 00:02:00.000',
			'Second',
			'part',
			'',
			'00:00.000 --> 00:10.000',
			'First',
			'',
			'no arrow here',
			'Lost',
			'',
			'xx:yy --> 00:10.000',
			'Bad start',
			'',
			'00:30.000 --> 00:40.000',
			''
		].join('\n');
		expect(parseChapters(text)).toEqual([
			{ t: 0, title: 'First' },
			{ t: 65.5, title: 'Second part' }
		]);
	});

	const chapters = [
		{ t: 0, title: 'A' },
		{ t: 10, title: 'B' },
		{ t: 20, title: 'C' }
	];

	it.each([
		[9.96, 'B'],
		[9.9, 'A'],
		[25, 'C']
	])('at %s the chapter is %s', (time, title) => {
		expect(chapterAt(chapters, time)?.title).toBe(title);
	});

	it.each([
		['Page Down at 9.4 goes to B', 'next', 9.4, 'B'],
		['Page Down at 9.6 goes to C', 'next', 9.6, 'C'],
		['Page Up at the start goes to the first', 'previous', 0, 'A'],
		['Page Up at 11 goes back to A', 'previous', 11, 'A'],
		['Page Up at 12 goes to B', 'previous', 12, 'B']
	])('%s', (_, direction, time, title) => {
		const found =
			direction === 'next' ? nextChapter(chapters, time) : previousChapter(chapters, time);
		expect(found?.title).toBe(title);
	});
});

describe('seeking and watching', () => {
	it.each([
		[-3, 60, 0],
		[70, 60, 59.9],
		[30, 60, 30],
		[30, NaN, 30],
		[NaN, 60, 0]
	])('seek to %s of %s lands at %s', (to, duration, at) => {
		expect(clampSeek(to, duration)).toBeCloseTo(at, 6);
	});

	function play(
		counter: WatchedCounter,
		from: number,
		to: number,
		step: number,
		rate: number,
		duration: number
	) {
		let reported = false;
		for (let t = from; t <= to + 1e-9; t += step)
			if (counter.update(t, true, rate, duration, reported)) reported = true;
		return reported;
	}

	it('playing 90 % at 1.5× reports watched', () => {
		expect(play(new WatchedCounter(), 0, 9, 0.375, 1.5, 10)).toBe(true);
	});

	it('dragging the seek bar forward does not count', () => {
		const counter = new WatchedCounter();
		play(counter, 0, 2, 0.25, 1, 10);
		counter.seeked();
		counter.update(9.5, true, 1, 10, false);
		expect(counter.seconds).toBeCloseTo(2, 6);
		// Big jumps without a seek event do not count either.
		counter.update(12, true, 1, 10, false);
		expect(counter.seconds).toBeCloseTo(2, 6);
	});

	it('paused time and an unknown duration never report', () => {
		const counter = new WatchedCounter();
		counter.update(0, false, 1, 10, false);
		counter.update(5, false, 1, 10, false);
		expect(counter.seconds).toBe(0);
		expect(play(new WatchedCounter(), 0, 10, 0.5, 1, NaN)).toBe(false);
		expect(play(new WatchedCounter(), 0, 10, 0.5, 1, 0)).toBe(false);
	});
});

describe('preferences and keys', () => {
	it.each([
		['{"v":0.4,"m":true}', { volume: 0.4, muted: true }],
		['{"v":7}', { volume: 1, muted: false }],
		['{"v":"loud"}', { volume: null, muted: false }],
		['not json', { volume: null, muted: false }],
		[null, { volume: null, muted: false }]
	])('stored volume %j', (text, prefs) => {
		expect(readVolume(text)).toEqual(prefs);
	});

	it('rounds volumes to hundredths', () => {
		expect(roundVolume(0.30000000004)).toBe(0.3);
		expect(roundVolume(1.2)).toBe(1);
	});

	const plain = { ctrlKey: false, metaKey: false, altKey: false };
	it.each([
		[' ', 'other', { kind: 'toggle' }],
		[' ', 'otherButton', null],
		['k', 'otherButton', { kind: 'toggle' }],
		['ArrowLeft', 'volume', { kind: 'volumeBy', by: -0.1 }],
		['ArrowLeft', 'other', { kind: 'seekBy', by: -5 }],
		['Home', 'seek', { kind: 'seekTo', to: 'start' }],
		['Home', 'other', null],
		['End', 'volume', { kind: 'volumeTo', to: 1 }],
		['PageUp', 'other', { kind: 'chapter', direction: 'previous' }],
		['c', 'other', { kind: 'captions' }],
		['m', 'other', { kind: 'mute' }],
		['f', 'other', { kind: 'fullscreen' }]
	])('%j on %s', (key, focus, action) => {
		expect(keyAction({ key, ...plain }, focus as never, true)).toEqual(action);
	});

	it('ignores keys with modifiers and captions without subtitles', () => {
		expect(
			keyAction({ key: 'k', ctrlKey: true, metaKey: false, altKey: false }, 'other', true)
		).toBeNull();
		expect(keyAction({ key: 'c', ...plain }, 'other', false)).toBeNull();
	});
});
