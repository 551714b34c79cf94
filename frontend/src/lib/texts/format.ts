import type { Locale } from './dictionary';
import { formatTag } from './language';

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * A moment given as seconds since 1970, or a day given as year-month-day.
 * A day is read at 12:00 local time so that no time zone moves it to another day.
 */
export function toDate(value: number | string): Date | null {
	if (typeof value === 'number') return Number.isFinite(value) ? new Date(value * 1000) : null;
	const m = DAY_TEXT.exec(value);
	if (!m) return null;
	return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12, 0, 0);
}

export function formatDateIn(locale: Locale, value: number | string, withTime = false): string {
	const date = toDate(value);
	if (!date) return '';
	const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };
	if (withTime) {
		options.hour = '2-digit';
		options.minute = '2-digit';
	}
	return new Intl.DateTimeFormat(formatTag(locale), options).format(date);
}

const UNITS: ReadonlyArray<[Intl.RelativeTimeFormatUnit, number]> = [
	['week', 604_800],
	['day', 86_400],
	['hour', 3_600],
	['minute', 60]
];

const millis = (value: number | Date): number =>
	value instanceof Date ? value.getTime() : value * 1000;

/** Relative wording of `moment` against `reference` (numbers are seconds since 1970; default now). */
export function formatRelativeIn(
	locale: Locale,
	moment: number | Date,
	reference?: number | Date
): string {
	const rtf = new Intl.RelativeTimeFormat(formatTag(locale), { numeric: 'auto' });
	const seconds =
		(millis(moment) - (reference === undefined ? Date.now() : millis(reference))) / 1000;
	const size = Math.abs(seconds);
	if (size < 60) return rtf.format(0, 'minute');
	for (const [unit, length] of UNITS) {
		if (size >= length) {
			// Math.round sends halves toward +infinity, i.e. toward the future.
			return rtf.format(Math.round(seconds / length), unit);
		}
	}
	return rtf.format(0, 'minute');
}
