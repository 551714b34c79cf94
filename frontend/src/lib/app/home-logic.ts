// Rules of the home screen: module search, trial dates, the calls to show.
import type { ModuleEntry } from '$lib/account/catalogue';
import type { CallRecord } from '$lib/calls/calls-api';
import { formatTag, type Locale } from '$lib/texts';

/** Modules whose display name and catalogue name contain the query (trimmed, lower-cased). */
export function matchModules<T extends Pick<ModuleEntry, 'id' | 'label'>>(
	modules: readonly T[],
	query: string,
	names: { display: (m: T) => string; catalogue: (m: T) => string },
	locale: Locale
): T[] {
	const q = query.trim().toLocaleLowerCase(formatTag(locale));
	if (!q) return [...modules];
	return modules.filter((m) =>
		`${names.display(m)} ${names.catalogue(m)}`.toLocaleLowerCase(formatTag(locale)).includes(q)
	);
}

/** A day sent as year-month-day, at noon local time, with a long month name. */
export function trialDate(endsAt: string, locale: Locale, withYear: boolean): string {
	const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(endsAt);
	const date = m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12) : new Date(endsAt);
	if (Number.isNaN(date.getTime())) return endsAt;
	return date.toLocaleDateString(formatTag(locale), {
		day: 'numeric',
		month: 'long',
		...(withYear ? { year: 'numeric' } : {})
	});
}

const HOURS_3 = 10_800_000;
const MINUTES_15 = 900_000;

/**
 * Appointments not older than three hours, the first five in the list's order.
 * An appointment keeps its kind after it ends or is cancelled: only one still
 * waiting or live is upcoming.
 */
export function upcomingCalls(calls: readonly CallRecord[], nowMs: number): CallRecord[] {
	return calls
		.filter(
			(c) =>
				c.kind === 'scheduled' &&
				(c.status === 'scheduled' || c.status === 'live') &&
				c.scheduledAt !== null &&
				c.scheduledAt * 1000 > nowMs - HOURS_3
		)
		.slice(0, 5);
}

/** Joinable while live, or from a quarter of an hour before the start. */
export const canJoin = (call: CallRecord, nowMs: number): boolean =>
	call.status === 'live' ||
	(call.scheduledAt !== null && call.scheduledAt * 1000 - nowMs < MINUTES_15);
