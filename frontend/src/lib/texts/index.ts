export { texts, localized, formatDate, formatRelative } from './texts.svelte';
export { LANGUAGE_NAMES, chooseLanguage, formatTag } from './language';
export type { Dictionary, Locale } from './dictionary';
export type { LocalizedText } from './localized';
