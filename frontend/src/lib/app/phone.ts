// The phone field's rules: the country list in the user's language, its
// search, and turning what was typed into an E.164 number.
import {
	getCountries,
	getCountryCallingCode,
	parsePhoneNumberFromString,
	type CountryCode
} from 'libphonenumber-js/max';

export interface CountryEntry {
	code: CountryCode;
	name: string;
	dial: string;
}

const FIRST: CountryCode[] = ['IT', 'SM', 'VA', 'CH', 'DE', 'FR', 'ES', 'GB', 'US'];

/** Every country of the metadata: the usual ones first, then the rest by name. */
export function countryList(locale: string): CountryEntry[] {
	let names: Intl.DisplayNames | null = null;
	try {
		names = new Intl.DisplayNames([locale], { type: 'region' });
	} catch {
		names = null;
	}
	const entry = (code: CountryCode): CountryEntry => ({
		code,
		name: names?.of(code) ?? code,
		dial: `+${getCountryCallingCode(code)}`
	});
	const rest = getCountries()
		.filter((c) => !FIRST.includes(c))
		.map(entry)
		.sort((a, b) => a.name.localeCompare(b.name, locale));
	return [...FIRST.map(entry), ...rest];
}

export function searchCountries(list: readonly CountryEntry[], query: string): CountryEntry[] {
	const q = query.trim().toLowerCase().replace(/^\+/, '');
	if (!q) return [...list];
	return list.filter(
		(c) =>
			c.name.toLowerCase().includes(q) ||
			c.dial.slice(1).startsWith(q) ||
			c.code.toLowerCase() === q
	);
}

/** The country and national text to start from for a stored value. */
export function splitPhone(value: string): { country: CountryCode; number: string } {
	const parsed = value ? parsePhoneNumberFromString(value) : undefined;
	if (parsed) return { country: parsed.country ?? 'IT', number: parsed.formatNational() };
	return { country: 'IT', number: value.replace(/^\+/, '') };
}

export type PhoneCheck =
	{ valid: true; value: string; country?: CountryCode; number?: string } | { valid: false };

/**
 * Checks what was typed for the chosen country. An international number
 * ("+" or "00") that belongs to another country switches the choice to it; a
 * valid number of no country (such as +800) keeps the chosen one.
 */
export function checkPhone(country: CountryCode, typed: string): PhoneCheck {
	const text = typed.trim();
	if (!text) return { valid: true, value: '' };
	const international = text.startsWith('+') || text.startsWith('00');
	const parsed = international
		? parsePhoneNumberFromString(text.startsWith('00') ? `+${text.slice(2)}` : text)
		: parsePhoneNumberFromString(text, country);
	if (!parsed || !parsed.isValid()) return { valid: false };
	const value = parsed.number;
	if (international && parsed.country && parsed.country !== country)
		return { valid: true, value, country: parsed.country, number: parsed.formatNational() };
	return { valid: true, value };
}

const FLAGS = import.meta.glob('/node_modules/flag-icons/flags/4x3/*.svg', {
	query: '?url',
	import: 'default',
	eager: true
}) as Record<string, string>;

/** The address of a country's flag picture, or null when there is none. */
export const flagUrl = (code: string): string | null =>
	FLAGS[`/node_modules/flag-icons/flags/4x3/${code.toLowerCase()}.svg`] ?? null;
