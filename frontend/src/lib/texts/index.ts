// Texts and formats of the current language: `texts.t.<group>.<key>`.
// A language change redraws every visible text at once, so state never holds
// a translated text: keep the kind or the value (a failure kind, a count, a
// date) and choose the text where it is drawn, e.g.
//   let failure: FailureKind | null = $state(null);
//   {#if failure}<p>{texts.t.sessionFailures[failure]}</p>{/if}
export {
	texts,
	localized,
	formatDate,
	formatRelative,
	formatMoney,
	formatCents
} from './texts.svelte';
export { LANGUAGE_NAMES, chooseLanguage, formatTag } from './language';
export type { Dictionary, Locale } from './dictionary';
export type { LocalizedText } from './localized';
