import type { Dictionary, Locale } from './dictionary';

type Groups = Record<string, object>;

/** The dictionaries as the build gives them: in chunks, or whole. */
export interface TextSource {
	/** Top-level groups that each family adds ("base": the dictionaries' own). */
	groups?: Record<string, readonly string[]>;
	/** Per language and family, the fetch of its groups. */
	loaders?: Record<Locale, Record<string, () => Promise<Groups>>>;
	/** Both dictionaries at once. */
	eager?: Record<Locale, Dictionary>;
}

/** Joins a family's groups into a dictionary, one level deep, as the dictionaries merge them. */
export function mergeInto(target: Groups, groups: Groups): void {
	for (const [group, keys] of Object.entries(groups))
		target[group] = group in target ? { ...target[group], ...keys } : keys;
}

const blank = () => '';

// What a text of a family still on its way reads as: empty text, whatever is
// called, read or listed on it, so a screen draws (under the spinner) instead
// of failing or showing a path.
export const PENDING_TEXT: any = new Proxy(blank, {
	get: (_target, key) => {
		if (key === Symbol.toPrimitive || key === 'toString') return blank;
		if (key === 'length') return 0;
		if (key === 'then' || typeof key === 'symbol') return undefined;
		return PENDING_TEXT;
	},
	apply: () => '',
	has: () => false,
	ownKeys: () => []
});
