// Number, money and day formats of the console in the UI language.
import type { Locale } from '$lib/texts';

const tag = (locale: Locale) => (locale === 'it' ? 'it-IT' : 'en-GB');

/** AI cost from millionths of a US dollar. */
export const formatCost = (locale: Locale, micro: number): string =>
	new Intl.NumberFormat(tag(locale), { style: 'currency', currency: 'USD' }).format(
		micro / 1_000_000
	);

export const formatCount = (locale: Locale, value: number, decimals = 0): string =>
	new Intl.NumberFormat(tag(locale), { maximumFractionDigits: decimals }).format(value);

/** Euros as decimals. */
export const formatEuro = (locale: Locale, value: number): string =>
	new Intl.NumberFormat(tag(locale), { style: 'currency', currency: 'EUR' }).format(value);

const noon = (day: string): Date | null => {
	const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
	return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12) : null;
};

export function formatDay(locale: Locale, day: string, long = false): string {
	const date = noon(day);
	if (!date) return day;
	return new Intl.DateTimeFormat(
		tag(locale),
		long ? { weekday: 'long', day: 'numeric', month: 'long' } : { day: 'numeric', month: 'short' }
	).format(date);
}

/** Date and time of an ISO text (bookings); "—" when it does not parse. */
export function formatIso(
	locale: Locale,
	iso: unknown,
	options: Intl.DateTimeFormatOptions
): string {
	const ms = typeof iso === 'string' ? Date.parse(iso) : NaN;
	if (!Number.isFinite(ms)) return '—';
	return new Intl.DateTimeFormat(tag(locale), options).format(new Date(ms));
}

export const prefersReducedMotion = (): boolean =>
	typeof window !== 'undefined' &&
	typeof window.matchMedia === 'function' &&
	window.matchMedia('(prefers-reduced-motion: reduce)').matches;
