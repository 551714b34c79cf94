// Grid and range are worked out in Rome's local time, where March and October
// change the clocks.
process.env.TZ = 'Europe/Rome';
import { describe, expect, it, vi } from 'vitest';
import { en } from '$lib/texts/en';
import { it as itTexts } from '$lib/texts/it';
import {
	dayKey,
	dayTitle,
	eventsByDay,
	gridDays,
	monthTitle,
	requestRange,
	startOf,
	timeLabel,
	toEvents,
	weekdayNames
} from './calendar';
import { CalendarState } from './calendar-state.svelte';

const ymd = (d: Date) => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;

describe('month grid', () => {
	it.each([
		['June 2026 starts on a Monday: the grid starts with its first day', 2026, 5, '2026-6-1'],
		['March 2026 starts on a Sunday: six days earlier', 2026, 2, '2026-2-23'],
		['November 2026 starts on a Sunday', 2026, 10, '2026-10-26'],
		['October 2026 starts on a Thursday', 2026, 9, '2026-9-28']
	])('%s', (_name, year, month, first) => {
		const days = gridDays(new Date(year, month, 17, 15));
		expect(ymd(days[0]!)).toBe(first);
		expect(days[0]!.getDay()).toBe(1);
	});

	it.each([
		['March 2026 (clocks forward on the 29th)', 2026, 2],
		['October 2026 (clocks back on the 25th)', 2026, 9],
		['March 2027', 2027, 2]
	])('%s: 42 consecutive days, each at local midnight', (_name, year, month) => {
		const days = gridDays(new Date(year, month, 1));
		expect(days).toHaveLength(42);
		expect(new Set(days.map(dayKey)).size).toBe(42);
		for (const [i, d] of days.entries()) {
			expect([d.getHours(), d.getMinutes()]).toEqual([0, 0]);
			if (i > 0) {
				const next = new Date(days[i - 1]!);
				next.setDate(next.getDate() + 1);
				expect(ymd(d)).toBe(ymd(next));
			}
		}
		// Adding 86,400,000 ms from the first day would land off midnight after the change.
		const naive = Array.from(
			{ length: 42 },
			(_, i) => new Date(days[0]!.getTime() + i * 86_400_000)
		);
		expect(naive.some((d) => d.getHours() !== 0)).toBe(true);
	});

	it('the request covers the whole grid up to the end of its 42nd day', () => {
		const days = gridDays(new Date(2026, 2, 1));
		const { from, to } = requestRange(days);
		expect(new Date(from * 1000)).toEqual(new Date(2026, 1, 23));
		// The last day, 5 April, is after the change: its midnight plus a day.
		expect(new Date(to * 1000)).toEqual(new Date(2026, 3, 6));
		expect(to - from).toBe(42 * 86_400 - 3_600);
	});

	it('events fall on their local day, in the order of the answer; bad ones are skipped', () => {
		const at = (d: Date) => d.getTime() / 1000;
		const events = toEvents([
			{ id: 'late', at: at(new Date(2026, 2, 29, 23, 30)), title: 'Late', source: 'event' },
			{ id: 'early', at: at(new Date(2026, 2, 29, 0, 15)), title: 'Early', source: 'nope' },
			{ id: 'text', at: '1774735200', title: 'Skipped' },
			{ id: '', at: 1, title: 'No id' },
			null,
			{ id: 'next', at: at(new Date(2026, 2, 30, 0, 0)), allDay: true, source: 'date' }
		]);
		expect(events.map((e) => [e.id, e.source])).toEqual([
			['late', 'event'],
			['early', null],
			['next', 'date']
		]);
		const byDay = eventsByDay(events);
		expect(byDay.get('2026-3-29')?.map((e) => e.id)).toEqual(['late', 'early']);
		expect(byDay.get('2026-3-30')?.map((e) => e.id)).toEqual(['next']);
		expect(timeLabel('en-GB', events[0]!)).toBe('23:30');
		expect(timeLabel('it-IT', events[2]!)).toBe('');
	});
});

describe('texts of dates', () => {
	it('month title, weekdays from Monday and the day dialog title per locale', () => {
		expect(monthTitle('it-IT', new Date(2026, 2, 1))).toBe('marzo 2026');
		expect(monthTitle('en-GB', new Date(2026, 2, 1))).toBe('March 2026');
		expect(weekdayNames('en-GB')).toEqual(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
		expect(weekdayNames('it-IT')[0]).toBe('lun');
		expect(dayTitle('en-GB', new Date(2026, 2, 29))).toBe('Sunday 29 March');
	});

	it.each([
		[30, '30 min'],
		[59, '59 min'],
		[60, '1 h'],
		[90, '1 h 30 min'],
		[120, '2 h'],
		[135, '2 h 15 min']
	])('calendar.minutes %s is %s in both languages', (n, text) => {
		expect(en.calendar.minutes(n)).toBe(text);
		expect(itTexts.calendar.minutes(n)).toBe(text);
	});

	it.each([
		// A time the clocks skip in Rome moves on by the hour skipped.
		['2026-03-29', '02:30', '2026-3-29 03:30'],
		['2026-02-31', '10:00', null],
		['2026-13-01', '10:00', null],
		['2026-03-01', '24:00', null],
		['', '10:00', null],
		['2026-03-01', '', '2026-3-1 10:00'],
		['2026-10-25', '02:30', '2026-10-25 02:30']
	])('the form day %j at %j starts at %s', (day, time, expected) => {
		const start = startOf(day, time);
		expect(
			start
				? `${ymd(start)} ${String(start.getHours()).padStart(2, '0')}:${String(start.getMinutes()).padStart(2, '0')}`
				: null
		).toBe(expected);
	});
});

function calendar(now = new Date(2026, 2, 15, 9)) {
	const api = {
		calendar: vi.fn(
			async (_from: string, _to: string, _signal?: AbortSignal): Promise<unknown[]> => []
		),
		addCalendarEvent: vi.fn(async (e: { title: string; startsAt: number }) => ({
			id: 'new',
			at: e.startsAt,
			title: e.title,
			source: 'event',
			editable: true
		})),
		removeCalendarEvent: vi.fn(async (_id: string) => {})
	};
	const failed = vi.fn();
	const added = vi.fn();
	return { state: new CalendarState({ api, failed, added, now: () => now }), api, failed, added };
}

const event = (id: string, day: number) => ({
	id,
	at: new Date(2026, 2, day, 12).getTime() / 1000,
	title: id,
	source: 'event',
	editable: true
});

describe('calendar state', () => {
	it('a month answer arriving after another month is shown is dropped', async () => {
		const { state, api } = calendar();
		let march!: (v: unknown[]) => void;
		api.calendar.mockImplementationOnce(() => new Promise((ok) => (march = ok)));
		api.calendar.mockResolvedValueOnce([event('april', 20)]);
		const first = state.load();
		state.next();
		await vi.waitFor(() => expect(state.events?.map((e) => e.id)).toEqual(['april']));
		march([event('march', 10)]);
		await first;
		expect(state.events?.map((e) => e.id)).toEqual(['april']);
		expect(api.calendar.mock.calls[0]![2]?.aborted).toBe(true);
	});

	it('a failed month shows empty with the failure; the same month again does not reload', async () => {
		const { state, api, failed } = calendar();
		api.calendar.mockRejectedValueOnce(new Error('down'));
		await state.load();
		expect(state.events).toEqual([]);
		expect(failed).toHaveBeenCalledOnce();
		state.current();
		expect(api.calendar).toHaveBeenCalledOnce();
	});

	it('a failed removal restores the event only into the month it came from', async () => {
		const { state, api, failed } = calendar();
		api.calendar.mockResolvedValueOnce([event('a', 3), event('b', 4), event('c', 5)]);
		await state.load();
		let refuse!: (e: Error) => void;
		api.removeCalendarEvent.mockImplementationOnce(() => new Promise((_ok, no) => (refuse = no)));
		const removing = state.remove(state.events![1]!);
		expect(state.events!.map((e) => e.id)).toEqual(['a', 'c']);
		refuse(new Error('Not from here'));
		await removing;
		expect(state.events!.map((e) => e.id)).toEqual(['a', 'b', 'c']);
		expect(failed).toHaveBeenCalledTimes(1);

		api.removeCalendarEvent.mockImplementationOnce(() => new Promise((_ok, no) => (refuse = no)));
		const again = state.remove(state.events![0]!);
		api.calendar.mockResolvedValueOnce([event('april', 20)]);
		state.next();
		await vi.waitFor(() => expect(state.events?.map((e) => e.id)).toEqual(['april']));
		refuse(new Error('Still no'));
		await again;
		expect(state.events!.map((e) => e.id)).toEqual(['april']);
		expect(failed).toHaveBeenCalledTimes(2);
	});

	it('saving sends the local start and length; an invalid day or an empty title saves nothing', async () => {
		const { state, api, added } = calendar();
		await state.load();
		state.openForm(new Date(2026, 2, 29));
		expect(state.form).toEqual({
			title: '',
			day: '2026-03-29',
			time: '10:00',
			minutes: '60',
			kind: 'appuntamento'
		});
		state.form.title = '   ';
		await state.save();
		state.form.title = 'Call';
		state.form.day = '2026-02-30';
		await state.save();
		expect(api.addCalendarEvent).not.toHaveBeenCalled();
		state.form.day = '2026-03-29';
		state.form.minutes = '90';
		state.form.kind = 'call';
		await state.save();
		const startsAt = new Date(2026, 2, 29, 10).getTime() / 1000;
		expect(api.addCalendarEvent).toHaveBeenCalledWith({
			title: 'Call',
			startsAt,
			endsAt: startsAt + 5_400,
			kind: 'call'
		});
		expect([state.formOpen, state.events?.map((e) => e.id)]).toEqual([false, ['new']]);
		expect(added).toHaveBeenCalledOnce();
	});

	it('a failed add keeps the form open with what was typed', async () => {
		const { state, api, failed } = calendar();
		await state.load();
		state.openForm(new Date(2026, 2, 20));
		state.form.title = 'Audit';
		api.addCalendarEvent.mockRejectedValueOnce(new Error('No calendar'));
		await state.save();
		expect([state.formOpen, state.form.title, state.saving]).toEqual([true, 'Audit', false]);
		expect(failed).toHaveBeenCalledOnce();
	});
});
