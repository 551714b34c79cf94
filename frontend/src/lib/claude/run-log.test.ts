import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '$lib/texts/en';
import { it as itTexts } from '$lib/texts/it';
import { RunEvents } from './run-events.svelte';
import { costText, logSession, shownEvents } from './run-log';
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

	it('clear drops drawn and pending events', () => {
		vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
		const run = new RunEvents();
		run.push(text('a'));
		run.clear();
		vi.advanceTimersToNextFrame();
		expect(run.events).toEqual([]);
	});
});
