// Where a recording goes: the company's analysis module, its files block and
// the team-only folder "Registrazioni" at the block's top level.
import { numericId } from '$lib/api/acting.svelte';

export interface AnalysisFiles {
	instance: string;
	block: string;
}

export interface StaffReads {
	companies: () => Promise<unknown[]>;
	manifests: () => Promise<Record<string, unknown>>;
}

export interface BlockReads {
	get: (co: string, inst: string, b: string) => Promise<unknown>;
	create: (co: string, inst: string, b: string, data: unknown) => Promise<unknown>;
}

const rec = (v: unknown): Record<string, unknown> =>
	v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/**
 * The company's "analisi" activation (the first one not disabled, else any)
 * and the key of the manifest's first files block ("files" without one); null
 * when the company has no such module. A failed manifest read counts as none.
 */
export async function findAnalysisFiles(
	api: StaffReads,
	company: string
): Promise<AnalysisFiles | null> {
	const [companies, manifests] = await Promise.all([
		api.companies(),
		api.manifests().catch(() => ({}) as Record<string, unknown>)
	]);
	const wanted = numericId(company);
	const found = companies.map(rec).find((c) => numericId(String(c.id ?? '')) === wanted);
	if (!found) return null;
	const analyses = arr(found.modules)
		.map(rec)
		.filter((m) => m.module === 'analisi' && str(m.id) !== '');
	const activation = analyses.find((m) => m.status !== 'disabled') ?? analyses[0];
	if (!activation) return null;
	const block = arr(rec(rec(manifests).analisi).blocks)
		.map(rec)
		.find((b) => b.type === 'files' && str(b.key) !== '');
	return { instance: str(activation.id), block: block ? str(block.key) : 'files' };
}

/** The id of the top-level folder named "registrazioni" (any case, trimmed), made when missing. */
export async function ensureRecordingsFolder(
	blocks: BlockReads,
	company: string,
	instance: string,
	block: string
): Promise<string> {
	const items = arr(rec(await blocks.get(company, instance, block)).items).map(rec);
	const folder = items.find((item) => {
		const data = rec(item.data);
		return (
			data.kind === 'folder' &&
			(data.parent === undefined || data.parent === null) &&
			str(data.name).trim().toLowerCase() === 'registrazioni'
		);
	});
	if (folder && str(folder.id)) return str(folder.id);
	const made = rec(
		await blocks.create(company, instance, block, {
			kind: 'folder',
			name: 'Registrazioni',
			parent: null,
			teamOnly: true
		})
	);
	const id = str(rec(made.item).id) || str(made.id);
	if (!id) throw new Error('the recordings folder was not created');
	return id;
}
