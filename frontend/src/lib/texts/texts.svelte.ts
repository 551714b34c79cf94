import type { Dictionary, Locale } from './dictionary';
import { en } from './en';
import { formatDateIn, formatMoneyIn, formatRelativeIn } from './format';
import { it } from './it';
import { chooseLanguage, isLocale, LOCALE_KEY } from './language';
import { localizedIn, type LocalizedText } from './localized';

const dictionaries: Record<Locale, Dictionary> = { it, en };

function readStored(): string | null {
	try {
		return globalThis.localStorage?.getItem(LOCALE_KEY) ?? null;
	} catch {
		// Storage unreadable: the language then comes from the system at each start.
		return null;
	}
}

function preferredLanguages(): readonly string[] {
	const nav = globalThis.navigator;
	if (!nav) return [];
	return nav.languages?.length ? nav.languages : nav.language ? [nav.language] : [];
}

class Texts {
	locale: Locale = $state(chooseLanguage(readStored(), preferredLanguages()));

	constructor() {
		if (globalThis.document) document.documentElement.lang = this.locale;
	}

	get t(): Dictionary {
		return dictionaries[this.locale];
	}

	set(code: Locale): void {
		if (!isLocale(code)) return;
		this.locale = code;
		if (globalThis.document) document.documentElement.lang = code;
		try {
			globalThis.localStorage?.setItem(LOCALE_KEY, code);
		} catch {
			// A change that cannot be stored lasts for the page's life.
		}
	}
}

export const texts = new Texts();

export const localized = (text: LocalizedText | null | undefined): string =>
	localizedIn(texts.locale, text);
export const formatDate = (value: number | string, withTime = false): string =>
	formatDateIn(texts.locale, value, withTime);
export const formatRelative = (moment: number | Date, reference?: number | Date): string =>
	formatRelativeIn(texts.locale, moment, reference);
/** Euros in the currency format of the current language. */
export const formatMoney = (euros: number): string => formatMoneyIn(texts.locale, euros);
/** Integer cents as euros in the current language. */
export const formatCents = (cents: number): string =>
	formatMoneyIn(texts.locale, Number.isFinite(cents) ? cents / 100 : 0);
