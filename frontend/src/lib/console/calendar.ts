// The shared calendar's month view worked out as plain values: the 42 days of
// the grid (counted in calendar days in local time, so a summer-time change
// never loses or doubles a day), the range asked of the server, the events of
// each day, and the texts of dates in the language's locale.

export type CalendarSource = 'event' | 'meeting' | 'activity' | 'call' | 'date';
export const SOURCES: readonly CalendarSource[] = ['event', 'meeting', 'activity', 'call', 'date'];
export const EVENT_KINDS = ['appuntamento', 'call', 'audit', 'scadenza'] as const;
export type EventKind = (typeof EVENT_KINDS)[number];
export const LENGTHS = ['30', '60', '90', '120'] as const;
export const TITLE_MAX = 200;
export const CELL_EVENTS = 3;

export interface CalendarEvent {
	id: string;
	at: number;
	allDay: boolean;
	title: string;
	/** null for a source this screen does not know: a muted dot, no source text. */
	source: CalendarSource | null;
	company: string;
	editable: boolean;
}

export const firstOfMonth = (d: Date): Date => new Date(d.getFullYear(), d.getMonth(), 1);
export const addMonths = (month: Date, n: number): Date =>
	new Date(month.getFullYear(), month.getMonth() + n, 1);

/** The 42 days from the Monday on or before the month's first day, each at local midnight. */
export function gridDays(month: Date): Date[] {
	const first = firstOfMonth(month);
	const back = (first.getDay() + 6) % 7;
	return Array.from(
		{ length: 42 },
		(_, i) => new Date(first.getFullYear(), first.getMonth(), 1 - back + i)
	);
}

/** Seconds from the first grid day's midnight to the end of the 42nd day. */
export function requestRange(days: Date[]): { from: number; to: number } {
	const first = days[0]!;
	const last = days[days.length - 1]!;
	return {
		from: Math.floor(first.getTime() / 1000),
		to: Math.floor(last.getTime() / 1000) + 86_400
	};
}

export const dayKey = (d: Date): string => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
export const monthKey = (d: Date): string => `${d.getFullYear()}-${d.getMonth() + 1}`;
export const sameDay = (a: Date, b: Date): boolean => dayKey(a) === dayKey(b);

const pad = (n: number) => String(n).padStart(2, '0');
/** "YYYY-MM-DD" of a local date, as the date field takes it. */
export const dayText = (d: Date): string =>
	`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The local moment of a day and time typed in the form, or null when either is not real. */
export function startOf(day: string, time: string): Date | null {
	const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
	const t = /^(\d{2}):(\d{2})$/.exec(time || '10:00');
	if (!d || !t) return null;
	const [y, m, dd, hh, mm] = [d[1], d[2], d[3], t[1], t[2]].map(Number) as number[];
	if (hh! > 23 || mm! > 59) return null;
	const date = new Date(y!, m! - 1, dd!, hh, mm);
	// 31 February rolls over into March: not a day.
	if (date.getFullYear() !== y || date.getMonth() !== m! - 1 || date.getDate() !== dd) return null;
	return date;
}

const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';

/** One event of the answer, or null when its time is not a number or it has no id. */
export function toEvent(raw: unknown): CalendarEvent | null {
	if (!raw || typeof raw !== 'object') return null;
	const e = raw as Record<string, unknown>;
	const id = str(e.id);
	if (!id || typeof e.at !== 'number' || !Number.isFinite(e.at)) return null;
	return {
		id,
		at: e.at,
		allDay: e.allDay === true,
		title: str(e.title),
		source: SOURCES.find((s) => s === e.source) ?? null,
		company: str(e.company),
		editable: e.editable === true
	};
}

export const toEvents = (list: unknown[]): CalendarEvent[] =>
	list.map(toEvent).filter((e): e is CalendarEvent => e !== null);

/** Events per local day, each day's in the order of the answer. */
export function eventsByDay(events: CalendarEvent[]): Map<string, CalendarEvent[]> {
	const days = new Map<string, CalendarEvent[]>();
	for (const event of events) {
		const key = dayKey(new Date(event.at * 1000));
		const list = days.get(key);
		if (list) list.push(event);
		else days.set(key, [event]);
	}
	return days;
}

export const sortByTime = (events: CalendarEvent[]): CalendarEvent[] =>
	[...events].sort((a, b) => a.at - b.at);

// Intl formatters cost more to build than to use: one per locale and kind.
const formats = new Map<string, Intl.DateTimeFormat>();
function format(tag: string, kind: string, options: Intl.DateTimeFormatOptions) {
	const key = `${tag}|${kind}`;
	let f = formats.get(key);
	if (!f) formats.set(key, (f = new Intl.DateTimeFormat(tag, options)));
	return f;
}

export const monthTitle = (tag: string, month: Date): string =>
	format(tag, 'month', { month: 'long', year: 'numeric' }).format(month);

/** Short weekday names from Monday to Sunday. */
export function weekdayNames(tag: string): string[] {
	const f = format(tag, 'weekday', { weekday: 'short' });
	// 5 January 2026 was a Monday.
	return Array.from({ length: 7 }, (_, i) => f.format(new Date(2026, 0, 5 + i)));
}

export const dayTitle = (tag: string, day: Date): string =>
	format(tag, 'day', { weekday: 'long', day: 'numeric', month: 'long' }).format(day);

/** "HH:MM" in local time; empty for an all-day event. */
export const timeLabel = (tag: string, event: CalendarEvent): string =>
	event.allDay
		? ''
		: format(tag, 'time', { hour: '2-digit', minute: '2-digit', hour12: false }).format(
				new Date(event.at * 1000)
			);
