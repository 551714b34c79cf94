import type { Locale } from './dictionary';

export const LANGUAGE_NAMES: ReadonlyArray<{ code: Locale; name: string }> = [
	{ code: 'it', name: 'Italiano' },
	{ code: 'en', name: 'English' }
];

export const LOCALE_KEY = 'quilo.locale';

export const isLocale = (value: unknown): value is Locale => value === 'it' || value === 'en';

/** The language at start: the stored choice, else the first preferred language we speak, else English. */
export function chooseLanguage(
	stored: string | null | undefined,
	preferred: readonly string[]
): Locale {
	if (isLocale(stored)) return stored;
	for (const tag of preferred) {
		const base = tag.toLowerCase().split('-')[0];
		if (isLocale(base)) return base;
	}
	return 'en';
}

/** Tag for the platform's date and number formatting. */
export const formatTag = (locale: Locale): string => (locale === 'it' ? 'it-IT' : 'en-GB');
