import { source } from 'virtual:quilo-texts';
import { PENDING_TEXT, mergeInto, type TextSource } from './chunks';
import type { Dictionary, Locale } from './dictionary';
import { formatDateIn, formatMoneyIn, formatRelativeIn } from './format';
import { chooseLanguage, isLocale, LOCALE_KEY } from './language';
import { localizedIn, type LocalizedText } from './localized';

/** The families every page draws with: the frame, start, sign-in and shared groups. */
export const START_FAMILIES = ['base', 'ui'];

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

type Groups = Record<string, object>;

/**
 * The texts of the page. The dictionaries arrive in chunks per family and
 * language: a group is fetched the first time a screen reads it, in the
 * current language only; meanwhile it reads as empty text and `pending` is
 * above zero, which the frame covers with its spinner. A language change
 * fetches the new language's groups of every family already shown, then
 * redraws everything at once.
 */
export class Texts {
	locale: Locale = $state('en');
	/** Family chunks on their way. */
	pending = $state(0);
	/** A family chunk could not be fetched; `retry` asks again. */
	failed = $state(false);
	// Bumped when groups arrive, so whatever read a pending group reads again.
	#version = $state(0);
	#wanted: Locale;
	readonly #source: TextSource;
	readonly #familiesOf = new Map<string, string[]>();
	readonly #dictionaries: Record<Locale, Groups>;
	readonly #views: Record<Locale, Dictionary>;
	readonly #loaded: Record<Locale, Set<string>> = { it: new Set(), en: new Set() };
	readonly #broken = new Set<string>();
	readonly #fetching = new Map<string, Promise<void>>();

	constructor(textSource: TextSource, locale: Locale) {
		this.#source = textSource;
		this.locale = locale;
		this.#wanted = locale;
		for (const [family, groups] of Object.entries(textSource.groups ?? {}))
			for (const group of groups)
				this.#familiesOf.set(group, [...(this.#familiesOf.get(group) ?? []), family]);
		const eager = textSource.eager;
		this.#dictionaries = { it: { ...eager?.it }, en: { ...eager?.en } };
		this.#views = { it: this.#view('it'), en: this.#view('en') };
		if (globalThis.document) document.documentElement.lang = locale;
	}

	get t(): Dictionary {
		void this.#version;
		return this.#views[this.locale];
	}

	/** Fetches the groups of these families in a language (the current one by default). */
	async load(families: readonly string[], locale: Locale = this.locale): Promise<void> {
		await Promise.all(families.map((family) => this.#fetch(locale, family)));
	}

	/** Whether every group of these families is there in the language. */
	has(families: readonly string[], locale: Locale = this.locale): boolean {
		return !this.#source.loaders || families.every((f) => this.#loaded[locale].has(f));
	}

	/**
	 * Every family's groups in the current language. A screen reads texts of
	 * other families outside its drawing too (a toast after a download, a
	 * notification), where a group still on its way would read as empty: the
	 * screens and dialogs fetched when opened wait for this first.
	 */
	loadAll(): Promise<void> {
		const locale = this.locale;
		const families = Object.keys(this.#source.loaders?.[locale] ?? {});
		// Ahead of need: a family that cannot be fetched now is asked for again,
		// and then reported, when a screen reads it.
		return Promise.all(families.map((family) => this.#fetch(locale, family, true))).then(
			() => undefined
		);
	}

	/** The groups every page needs, in the current language. */
	ready(): Promise<void> {
		return this.load(START_FAMILIES);
	}

	set(code: Locale): void {
		if (!isLocale(code)) return;
		this.#wanted = code;
		try {
			globalThis.localStorage?.setItem(LOCALE_KEY, code);
		} catch {
			// A change that cannot be stored lasts for the page's life.
		}
		const shown = [...this.#loaded[this.locale]];
		if (this.has(shown, code)) {
			this.#switch(code);
			return;
		}
		void this.load(shown, code).then(() => {
			if (this.#wanted === code && this.has(shown, code)) this.#switch(code);
		});
	}

	/** Asks again for the chunks that failed, and finishes a language change they held up. */
	retry(): void {
		this.#broken.clear();
		this.failed = false;
		this.#version += 1;
		if (this.#wanted !== this.locale) this.set(this.#wanted);
	}

	#switch(code: Locale): void {
		this.locale = code;
		if (globalThis.document) document.documentElement.lang = code;
	}

	#fetch(locale: Locale, family: string, ahead = false): Promise<void> {
		const load = this.#source.loaders?.[locale]?.[family];
		const key = `${locale}/${family}`;
		if (!load || this.#loaded[locale].has(family) || this.#broken.has(key))
			return Promise.resolve();
		const known = this.#fetching.get(key);
		if (known) return known;
		this.pending += 1;
		const fetching = load()
			.then(
				(groups) => {
					mergeInto(this.#dictionaries[locale], groups);
					this.#loaded[locale].add(family);
					this.#version += 1;
				},
				(error: unknown) => {
					console.error(`Texts could not be loaded: ${key}`, error);
					if (ahead) {
						// Whatever read the group meanwhile reads it again, now asking for it.
						this.#version += 1;
						return;
					}
					this.#broken.add(key);
					this.failed = true;
				}
			)
			.finally(() => {
				this.#fetching.delete(key);
				this.pending -= 1;
			});
		this.#fetching.set(key, fetching);
		return fetching;
	}

	// The dictionary of a language as screens read it: a group whose families
	// are not all there yet starts their fetch (after the current drawing, which
	// must not change state) and reads as pending text.
	#view(locale: Locale): Dictionary {
		const dictionary = this.#dictionaries[locale];
		return new Proxy(dictionary, {
			get: (target, group) => {
				if (typeof group !== 'string') return Reflect.get(target, group);
				const families = this.#familiesOf.get(group);
				if (!families || this.has(families, locale)) return target[group];
				queueMicrotask(() => void this.load(families, locale));
				return PENDING_TEXT;
			}
		}) as unknown as Dictionary;
	}
}

export const texts = new Texts(source, chooseLanguage(readStored(), preferredLanguages()));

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
