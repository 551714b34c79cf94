declare module 'virtual:quilo-texts' {
	/** The dictionaries in chunks per family and language (whole under Vitest). */
	export const source: import('$lib/texts/chunks').TextSource;
}
