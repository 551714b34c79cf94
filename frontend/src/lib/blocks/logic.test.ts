import { describe, expect, it } from 'vitest';
import { romeToday } from '$lib/texts/today';
import { readAutomations, statusTone, totals } from './automations';
import { collectAnswers, hasChanges, progress, readQuestions, rebaseAnswers } from './form';
import { hostOf, normaliseUrl, sortedLinks } from './links';
import { eventComplete, splitTimeline } from './timeline';
import type { BlockItem } from './types';

const item = (
	id: string,
	data: Record<string, unknown>,
	position = 0,
	createdAt = 0
): BlockItem => ({
	id,
	data,
	position,
	authorRole: 'client',
	authorCustomerId: 'c',
	createdAt,
	updatedAt: createdAt
});

describe('today in Rome', () => {
	it.each([
		// 22:59 UTC in winter is 23:59 in Rome; 23:00 UTC is already the next day.
		['2025-01-14T22:59:00Z', '2025-01-14'],
		['2025-01-14T23:00:00Z', '2025-01-15'],
		// Summer time: Rome is two hours ahead.
		['2025-07-14T21:59:00Z', '2025-07-14'],
		['2025-07-14T22:00:00Z', '2025-07-15'],
		['2025-12-31T23:30:00Z', '2026-01-01']
	])('%s is %s', (moment, day) => {
		expect(romeToday(new Date(moment))).toBe(day);
	});
});

describe('timeline', () => {
	it('puts today and later first, earliest first, then the past latest first', () => {
		const items = ['2025-03-09', '2025-03-10', '2025-01-01', '2025-03-08', '2025-04-01', 'bad'].map(
			(date, i) => item(`${i}`, { date, title: `e${i}` })
		);
		const { coming, past } = splitTimeline(items, '2025-03-09');
		expect(coming.map((e) => e.date)).toEqual(['2025-03-09', '2025-03-10', '2025-04-01', 'bad']);
		expect(past.map((e) => e.date)).toEqual(['2025-03-08', '2025-01-01']);
	});

	it.each([
		['2025-01-01', 'Go live', true],
		['2025-01-01', '   ', false],
		['', 'Go live', false]
	])('date %j with title %j can be saved: %s', (date, title, ok) => {
		expect(eventComplete(date, title)).toBe(ok);
	});
});

describe('form', () => {
	const questions = readQuestions([
		{ key: 'a', label: 'A' },
		{ key: 'b', label: 'B', long: true },
		{ key: 'c' },
		{ label: 'no key' },
		'junk'
	]);

	it('reads questions with defaults and drops those without a key', () => {
		expect(questions.map((q) => [q.key, q.label, q.long])).toEqual([
			['a', 'A', false],
			['b', 'B', true],
			['c', 'c', false]
		]);
	});

	it('keeps what the user changed and takes the server value for the rest', () => {
		const baseline = { a: 'old A', b: 'old B' };
		const entered = { a: 'my A', b: 'old B', c: '' };
		const server = { a: 'their A', b: 'their B', c: 'their C' };
		expect(rebaseAnswers(entered, baseline, server)).toEqual({
			a: 'my A',
			b: 'their B',
			c: 'their C'
		});
		// A field cleared on the server empties an untouched field.
		expect(rebaseAnswers({ a: 'x' }, { a: 'x' }, {})).toEqual({ a: '' });
	});

	it('counts blank answers as unanswered and spots unsaved changes', () => {
		const entered = { a: 'yes', b: '  \n ', c: 'maybe' };
		expect(progress(questions, entered)).toEqual({ answered: 2, total: 3, percent: 67 });
		expect(progress([], {})).toEqual({ answered: 0, total: 0, percent: 0 });
		expect(hasChanges(questions, { a: '' }, {})).toBe(false);
		expect(hasChanges(questions, { a: 'x' }, { a: 'y' })).toBe(true);
		expect(collectAnswers(questions, { a: 'x', z: 'stray' })).toEqual({ a: 'x', b: '', c: '' });
	});
});

describe('links', () => {
	it.each([
		['example.com/members', 'https://example.com/members'],
		['  https://www.example.com/a b  ', 'https://www.example.com/a%20b'],
		['http://test.local:8080', 'http://test.local:8080/'],
		['', ''],
		['   ', ''],
		['ftp://files.example.com', null],
		['mailto:anna@example.com', null],
		['javascript:alert(1)', null],
		['https://', null],
		['not a url at all', null]
	])('%j normalises to %j', (typed, result) => {
		expect(normaliseUrl(typed)).toBe(result);
	});

	it('shows the host without www, or the address when it does not parse', () => {
		expect(hostOf('https://www.example.com/x')).toBe('example.com');
		expect(hostOf('not parsed')).toBe('not parsed');
	});

	it('sorts by position, then oldest first', () => {
		const links = sortedLinks([
			item('a', { title: 'a' }, 2, 1),
			item('b', { title: 'b' }, 1, 5),
			item('c', { title: 'c' }, 1, 3)
		]);
		expect(links.map((l) => l.title)).toEqual(['c', 'b', 'a']);
	});
});

describe('automations', () => {
	it('sums hours and runs, with dashes for none and for missing figures', () => {
		const answer = readAutomations({
			linked: true,
			available: true,
			automations: [
				{ name: 'A', status: 'attiva', runs30d: 1200, errors30d: 0, hoursSavedMonth: 2.25 },
				{ name: 'B', status: 'in_pausa', runs30d: 3, hoursSavedMonth: 'x' },
				null
			]
		});
		expect(answer.automations).toHaveLength(2);
		expect(totals(answer, 'en')).toEqual({ hours: '2.3', runs: '1,203', count: '2' });
		expect(totals(answer, 'it')).toEqual({ hours: '2,3', runs: '1203', count: '2' });
		expect(totals({ ...answer, available: false }, 'en').runs).toBe('—');
		expect(totals(readAutomations({ automations: [{ name: 'C' }] }), 'en').hours).toBe('—');
	});

	it.each([
		['attiva', 'ok'],
		['in_pausa', 'warn'],
		['errore', 'bad'],
		['sconosciuto', 'idle']
	])('state %s has tone %s', (status, tone) => {
		expect(statusTone(status)).toBe(tone);
	});
});
