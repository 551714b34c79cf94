import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '$lib/texts/en';
import { it as itTexts } from '$lib/texts/it';
import { ITEMS_PER_FRAME_WAITED, RunEvents } from './run-events.svelte';
import { costText, logSession, shownEvents, shownEventsAsTheyGrow } from './run-log';
import type { ShownEvent } from './run-log';
import type { ClaudeEvent } from './types';

const start = (sessionId: string | null): ClaudeEvent => ({
	kind: 'start',
	model: null,
	sessionId
});
const text = (t: string): ClaudeEvent => ({ kind: 'text', text: t });

afterEach(() => vi.useRealTimers());

describe('run log', () => {
	it.each<[string, ClaudeEvent[], string | null, string | null]>([
		['the given session wins', [start('from-run')], 'given', 'given'],
		['else the first start that carries one', [start(null), start('a'), start('b')], null, 'a'],
		['none without either', [text('x')], null, null]
	])('session: %s', (_name, events, given, expected) => {
		expect(logSession(events, given)).toBe(expected);
	});

	it('shows every event but the start events', () => {
		expect(
			shownEvents([start('s'), text('a'), { kind: 'exit', code: 0 }]).map((e) => e.kind)
		).toEqual(['text', 'exit']);
	});

	describe('shown as the log grows', () => {
		const a = start('s');
		const [b, c, d] = [text('b'), text('c'), text('d')];
		const kinds = (list: readonly ClaudeEvent[]) =>
			list.map((e) => (e.kind === 'text' ? e.text : e.kind));
		// Each step either publishes events through the run's list or clears it.
		type Step = ClaudeEvent[] | 'clear';
		const publish = (run: RunEvents, step: Step) => {
			if (step === 'clear') return run.clear();
			step.forEach(run.push);
			run.flush();
		};
		it.each<[string, Step[], string[]]>([
			['a run that grows', [[a, b], [c], [start('t'), d]], ['b', 'c', 'd']],
			['a new run after a clear', [[a, b, c], 'clear', [d]], ['d']],
			['a clear with nothing after it', [[a, b], 'clear'], []],
			['a frame with nothing new', [[a, b], []], ['b']]
		])('through a FrameList: %s', (_name, steps, expected) => {
			const run = new RunEvents();
			const shown = shownEventsAsTheyGrow();
			for (const step of steps) {
				publish(run, step);
				shown(run.events);
			}
			expect(kinds(shown(run.events))).toEqual(expected);
		});

		it.each<[string, ClaudeEvent[][], string[]]>([
			[
				'another list of the same length',
				[
					[a, b, c],
					[a, d, c]
				],
				['d', 'c']
			],
			[
				'a longer list that starts alike',
				[
					[a, b],
					[a, b, d]
				],
				['b', 'd']
			],
			[
				'a shorter list',
				[
					[a, b, c],
					[a, b]
				],
				['b']
			]
		])('lists of its own are read whole: %s', (_name, lists, expected) => {
			const shown = shownEventsAsTheyGrow();
			let last: ShownEvent[] = [];
			for (const list of lists) last = shown(list);
			expect(kinds(last)).toEqual(expected);
		});

		it('a list that another FrameList published is read whole', () => {
			const [one, two] = [new RunEvents(), new RunEvents()];
			const shown = shownEventsAsTheyGrow();
			publish(one, [a, b]);
			publish(two, [c, d, text('e')]);
			shown(one.events);
			expect(kinds(shown(two.events))).toEqual(['c', 'd', 'e']);
		});

		it('keeps the same rows when nothing came', () => {
			const shown = shownEventsAsTheyGrow();
			const list = [a, b];
			expect(shown(list)).toBe(shown(list));
		});
	});

	it('reads a result row and the closing line in both languages', () => {
		const row = `${en.claudeCheck.resultOk} · ${en.claudeCheck.turns(3)} · ${costText(0.12345)}`;
		expect(row).toBe('Done · 3 turns · $0.123');
		expect(en.claudeCheck.exit(null)).toBe('Closed with code ?.');
		expect(itTexts.claudeCheck.exit(0)).toBe('Chiuso.');
		expect(en.claudeCheck.showDetails(0)).toBe('Show details');
		expect(itTexts.claudeCheck.showDetails(4)).toBe('Mostra i dettagli (4)');
		expect(en.claudeCheck.ready(null)).toBe('Claude Code ready.');
		expect(itTexts.claudeCheck.ready('2.1.0')).toBe('Claude Code pronto (2.1.0).');
	});
});

describe('RunEvents', () => {
	it('publishes a burst of events once, at the next frame', () => {
		vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
		const run = new RunEvents();
		const drawn: number[] = [];
		for (let i = 0; i < 1000; i++) run.push(text(String(i)));
		drawn.push(run.events.length);
		vi.advanceTimersToNextFrame();
		drawn.push(run.events.length);
		run.push(text('late'));
		vi.advanceTimersToNextFrame();
		drawn.push(run.events.length);
		expect(drawn).toEqual([0, 1000, 1001]);
		expect(run.events.at(-1)).toEqual(text('late'));
	});

	it.each([
		[0, 1],
		[ITEMS_PER_FRAME_WAITED - 1, 1],
		[ITEMS_PER_FRAME_WAITED, 2],
		[3 * ITEMS_PER_FRAME_WAITED + 5, 4]
	])('a list of %i events publishes what comes after %i frames', (drawn, frames) => {
		vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
		const run = new RunEvents();
		for (let i = 0; i < drawn; i++) run.push(text('old'));
		vi.runAllTimers();
		run.push(text('new'));
		for (let frame = 1; frame < frames; frame++) {
			vi.advanceTimersToNextFrame();
			expect(run.events.length, `frame ${frame}`).toBe(drawn);
		}
		vi.advanceTimersToNextFrame();
		expect(run.events.at(-1)).toEqual(text('new'));
	});

	it('clear drops drawn and pending events', () => {
		vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
		const run = new RunEvents();
		run.push(text('a'));
		run.clear();
		vi.advanceTimersToNextFrame();
		expect(run.events).toEqual([]);
	});
});
