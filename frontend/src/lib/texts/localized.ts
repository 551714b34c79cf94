import type { Locale } from './dictionary';

/** A text that comes with data, one member per language. */
export interface LocalizedText {
	it?: string;
	en?: string;
}

/** The member of the language, else the Italian one, else empty text. */
export function localizedIn(locale: Locale, text: LocalizedText | null | undefined): string {
	if (!text) return '';
	return text[locale] ?? text.it ?? '';
}
