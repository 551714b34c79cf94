import { describe, expect, it } from 'vitest';
import { ensureRecordingsFolder, findAnalysisFiles } from './recording-target';

const company = (modules: unknown[]) => ({
	id: 'gid://shopify/Company/42',
	name: 'Rossi',
	modules
});
const analisi = (id: string, status: string) => ({ id, module: 'analisi', status });

describe('where recordings go', () => {
	const manifests = {
		analisi: {
			blocks: [
				{ key: 'notes', type: 'notes' },
				{ key: 'docs', type: 'files' }
			]
		}
	};
	it.each([
		[
			'the first analysis not disabled',
			[analisi('a1', 'disabled'), analisi('a2', 'active')],
			manifests,
			{ instance: 'a2', block: 'docs' }
		],
		[
			'a disabled one when it is the only one',
			[analisi('a1', 'disabled')],
			manifests,
			{ instance: 'a1', block: 'docs' }
		],
		[
			'"files" without a files block',
			[analisi('a1', 'trial')],
			{ analisi: { blocks: [] } },
			{ instance: 'a1', block: 'files' }
		],
		[
			'nothing without an analysis',
			[{ id: 'p1', module: 'progetto', status: 'active' }],
			manifests,
			null
		]
	])('%s', async (_, modules, m, expected) => {
		const api = { companies: async () => [company(modules)], manifests: async () => m };
		expect(await findAnalysisFiles(api, '42')).toEqual(expected);
	});

	it('counts a failed manifest read as none, and an unknown company as nothing', async () => {
		const api = {
			companies: async () => [company([analisi('a1', 'active')])],
			manifests: async () => Promise.reject(new Error('503'))
		};
		expect(await findAnalysisFiles(api, '42')).toEqual({ instance: 'a1', block: 'files' });
		expect(await findAnalysisFiles(api, '43')).toBeNull();
	});
});

describe('the recordings folder', () => {
	const blocks = (items: unknown[]) => {
		const created: unknown[] = [];
		return {
			created,
			get: async () => ({ items }),
			create: async (_c: string, _i: string, _b: string, data: unknown) => {
				created.push(data);
				return { item: { id: 'new-1', data } };
			}
		};
	};
	const folder = (id: string, name: string, parent: string | null = null) => ({
		id,
		data: { kind: 'folder', name, parent }
	});

	it.each([
		['reuses " registrazioni " at the top', [folder('f1', ' Registrazioni ')], 'f1'],
		['ignores one inside another folder', [folder('f1', 'Registrazioni', 'f0')], 'new-1'],
		[
			'ignores a file of that name',
			[{ id: 'x', data: { kind: 'file', name: 'Registrazioni' } }],
			'new-1'
		],
		['makes one in an empty block', [], 'new-1']
	])('%s', async (_, items, id) => {
		const b = blocks(items);
		expect(await ensureRecordingsFolder(b, '42', 'a1', 'files')).toBe(id);
		expect(b.created).toEqual(
			id === 'new-1'
				? [{ kind: 'folder', name: 'Registrazioni', parent: null, teamOnly: true }]
				: []
		);
	});
});
