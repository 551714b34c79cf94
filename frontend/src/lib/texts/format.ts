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

/** Whether `value` is a day that exists, written year-month-day ("2026-02-30" is not). */
export function isDay(value: string): boolean {
	const date = toDate(value);
	return (
		date !== null &&
		date.getFullYear() === Number(value.slice(0, 4)) &&
		date.getMonth() === Number(value.slice(5, 7)) - 1 &&
		date.getDate() === Number(value.slice(8, 10))
	);
}

// Building an Intl formatter costs far more than using one: long lists format
// thousands of dates, so each formatter is made once per language and kind.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
const relativeFormats = new Map<string, Intl.RelativeTimeFormat>();

function dateFormat(locale: Locale, withTime: boolean): Intl.DateTimeFormat {
	const key = `${locale}|${withTime}`;
	let format = dateFormats.get(key);
	if (!format) {
		const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };
		if (withTime) {
			options.hour = '2-digit';
			options.minute = '2-digit';
		}
		format = new Intl.DateTimeFormat(formatTag(locale), options);
		dateFormats.set(key, format);
	}
	return format;
}

export function formatDateIn(locale: Locale, value: number | string, withTime = false): string {
	const date = toDate(value);
	if (!date) return '';
	return dateFormat(locale, withTime).format(date);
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
	let rtf = relativeFormats.get(locale);
	if (!rtf) {
		rtf = new Intl.RelativeTimeFormat(formatTag(locale), { numeric: 'auto' });
		relativeFormats.set(locale, rtf);
	}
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

const moneyFormats = new Map<Locale, Intl.NumberFormat>();

/** Euros (a decimal number) in the currency format of the language; a non-number counts as 0. */
export function formatMoneyIn(locale: Locale, euros: number): string {
	let format = moneyFormats.get(locale);
	if (!format) {
		format = new Intl.NumberFormat(formatTag(locale), { style: 'currency', currency: 'EUR' });
		moneyFormats.set(locale, format);
	}
	return format.format(Number.isFinite(euros) ? euros : 0);
}
