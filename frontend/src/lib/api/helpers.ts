// Small operations over API records that several screens share.

type Rec = Record<string, unknown>;

const same = (a: unknown, b: unknown): boolean =>
	a === b ||
	(typeof a === 'object' && typeof b === 'object' && JSON.stringify(a) === JSON.stringify(b));

/**
 * Refills a form from a fresh server record while keeping what the user changed:
 * a field whose form value still equals the record the form was filled from
 * (or the second earlier record, where that has the field) takes the fresh value.
 */
export function rebaseEdits<T extends Rec>(form: T, base: Rec, fresh: Rec, earlier?: Rec): T {
	const out: Rec = { ...form };
	for (const key of Object.keys(form)) {
		const untouched =
			same(form[key], base[key]) ||
			(earlier !== undefined && key in earlier && same(form[key], earlier[key]));
		if (untouched && key in fresh) out[key] = fresh[key];
	}
	return out as T;
}

export interface BlockManifest {
	key: string;
	default?: { enabled?: boolean; visibility?: unknown; values?: unknown; questions?: unknown };
}

const copy = <V>(value: V): V =>
	value === undefined ? value : (JSON.parse(JSON.stringify(value)) as V);

export function mergeBlockSettings(
	manifest: { blocks?: BlockManifest[] },
	config: { blocks?: Record<string, Rec> } | null | undefined
) {
	const blocks: Record<
		string,
		{ enabled: unknown; visibility: unknown; values: unknown; questions: unknown }
	> = {};
	for (const block of manifest.blocks ?? []) {
		const saved = config?.blocks?.[block.key] ?? {};
		const fallback = block.default ?? {};
		blocks[block.key] = {
			enabled: saved.enabled ?? fallback.enabled,
			visibility: saved.visibility ?? fallback.visibility,
			values: copy(saved.values ?? fallback.values ?? {}),
			questions: copy(saved.questions ?? fallback.questions ?? [])
		};
	}
	return { blocks };
}

/** Whether a question item waits for the given role. */
export function waitingOn(
	item: { source?: unknown; status?: unknown },
	role: 'admin' | 'client'
): boolean {
	const status = typeof item.status === 'string' ? item.status : 'open';
	if (item.source === 'client') return role === 'admin' && status === 'open';
	return role === 'client' ? status === 'open' : status === 'answered';
}

export function itemAuthor(author: unknown): ({ name: string } & Rec) | null {
	if (
		author &&
		typeof author === 'object' &&
		typeof (author as Rec).name === 'string' &&
		(author as Rec).name
	) {
		return author as { name: string } & Rec;
	}
	return null;
}

export const fileBaseName = (path: string): string => path.slice(path.lastIndexOf('/') + 1);
