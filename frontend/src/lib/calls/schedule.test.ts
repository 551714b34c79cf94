import { describe, expect, it } from 'vitest';
import type { CallRecord, Contact } from './calls-api';
import { reconnectDelay, socketUrl, toCall } from './calls-api';
import {
	canSend,
	dialogContacts,
	fieldsOf,
	joinable,
	movable,
	ownContactId,
	parseWhen,
	shownCalls
} from './schedule';

const NOW = new Date(2026, 4, 4, 10, 0, 0).getTime();
const call = (over: Partial<CallRecord>): CallRecord => ({
	...(toCall({ id: 'c', kind: 'scheduled', status: 'scheduled', mode: 'audio' }) as CallRecord),
	...over
});
const at = (minutes: number) => (NOW + minutes * 60_000) / 1000;

describe('appointment times', () => {
	it.each([
		['2026-05-04', '10:00', false, new Date(2026, 4, 4, 10, 0).getTime() / 1000],
		['2026-05-04', '9:30', false, null],
		['2026-05-04', '9:30', true, new Date(2026, 4, 4, 9, 30).getTime() / 1000],
		['2026-05-04', '123:00', true, null],
		['2026-02-30', '10:00', false, null],
		['2026-05-04', '24:00', false, null],
		['2026-05-04', '10:60', false, null],
		['', '10:00', false, null],
		['2026-05-04', '', true, null]
	])('%s %s (loose %s) gives %s', (day, time, loose, expected) => {
		expect(parseWhen(day, time, loose)).toBe(expected);
	});

	it('gives back the fields it was read from', () => {
		const seconds = parseWhen('2026-12-31', '23:45') as number;
		expect(fieldsOf(seconds)).toEqual({ day: '2026-12-31', time: '23:45' });
	});
});

describe('the company call list', () => {
	it.each([
		['an appointment 2 h 59 min past', call({ scheduledAt: at(-179) }), true],
		['an appointment 3 h past', call({ scheduledAt: at(-180) }), false],
		['a future appointment', call({ scheduledAt: at(60 * 24) }), true],
		['a live call', call({ kind: 'ring', status: 'live', scheduledAt: null }), true],
		['an ended ring call', call({ kind: 'ring', status: 'ended', scheduledAt: null }), false],
		['a live appointment', call({ status: 'live', scheduledAt: at(-200) }), true],
		['a cancelled appointment', call({ status: 'cancelled', scheduledAt: at(60) }), false],
		['an ended appointment', call({ status: 'ended', scheduledAt: at(-30) }), false],
		['a missed appointment', call({ status: 'missed', scheduledAt: at(-30) }), false]
	])('%s is shown: %s', (_, c, shown) => {
		expect(shownCalls([c], NOW)).toHaveLength(shown ? 1 : 0);
	});

	it.each([
		['a waiting appointment', true, call({ scheduledAt: at(60) })],
		['a live appointment', false, call({ status: 'live', scheduledAt: at(-5) })],
		['a live ring call', false, call({ kind: 'ring', status: 'live', scheduledAt: null })]
	])('%s offers Move and Cancel: %s', (_, expected, c) => {
		expect(movable(c)).toBe(expected);
	});

	it.each([
		[16, false],
		[15, false],
		[14, true],
		[-30, true]
	])('an appointment in %i minutes is joinable: %s', (minutes, expected) => {
		expect(joinable(call({ scheduledAt: at(minutes) }), NOW)).toBe(expected);
	});
});

describe('the call dialog', () => {
	const contact = (id: string, team = false): Contact => ({ id, name: id, team });

	it('leaves the caller out and chooses 1 to 3 customers at once', () => {
		const me = ownContactId('gid://shopify/Customer/9');
		const one = dialogContacts([contact('gid://shopify/Customer/9', true), contact('a')], me);
		expect(one.offered.map((p) => p.id)).toEqual(['a']);
		expect(one.chosen).toEqual(['a']);
		const four = dialogContacts(
			['a', 'b', 'c', 'd'].map((id) => contact(id)),
			me
		);
		expect(four.chosen).toEqual([]);
		const staffOnly = dialogContacts([contact('s', true)], me);
		expect(staffOnly.chosen).toEqual([]);
	});

	it.each([
		[{ chosen: ['a'], when: 'now' as const, day: '', time: '', busy: false }, true],
		[{ chosen: [], when: 'now' as const, day: '', time: '', busy: false }, false],
		[{ chosen: ['a', 'b', 'c', 'd'], when: 'now' as const, day: '', time: '', busy: false }, false],
		[{ chosen: ['a'], when: 'now' as const, day: '', time: '', busy: true }, false],
		[
			{ chosen: ['a'], when: 'later' as const, day: '2026-05-05', time: '9:30', busy: false },
			false
		],
		[{ chosen: ['a'], when: 'later' as const, day: '2026-05-05', time: '09:30', busy: false }, true]
	])('can send %o: %s', (input, expected) => {
		expect(canSend(input)).toBe(expected);
	});
});

describe('socket address and reconnection', () => {
	it.each([
		['http://127.0.0.1:8787', 'a b/c', 'ws://127.0.0.1:8787/app/calls/ws?t=a%20b%2Fc'],
		['https://api.quilo.test', 'x', 'wss://api.quilo.test/app/calls/ws?t=x']
	])('%s with ticket %s', (origin, ticket, expected) => {
		expect(socketUrl(origin, ticket)).toBe(expected);
	});

	it('waits 1, 2, 4, 8, then 10 seconds', () => {
		expect([0, 1, 2, 3, 4, 5, 9].map(reconnectDelay)).toEqual([
			1000, 1000, 2000, 4000, 8000, 10_000, 10_000
		]);
	});
});
