// An in-page stand-in for the block requests and the native commands, for the
// "/preview" page: the sample modules live in memory, changes last until the
// page is reloaded, and nothing reaches a server.
import type { FileLike } from '$lib/api/customer-api';
import type { BlocksEnv } from '../env';
import type { Block, BlockItem } from '../types';

export interface SampleModule {
	instance: string;
	blocks: Block[];
	items: Record<string, Array<Partial<BlockItem> & { data: Record<string, unknown> }>>;
	files?: Record<string, { bytes: Uint8Array; type: string }>;
	automations?: Record<string, unknown>;
}

/** A public team key made in the page (its private half is thrown away). */
async function sampleTeamKey(): Promise<unknown> {
	const pair = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
		'deriveBits'
	]);
	const { kty, crv, x, y } = await crypto.subtle.exportKey('jwk', pair.publicKey);
	return { id: 'preview-key', publicKey: { kty, crv, x, y } };
}

const notFound = (what: string) => Object.assign(new Error(`${what} non trovato`), { status: 404 });

export function sampleEnv(modules: SampleModule[], role: 'client' | 'admin' = 'client'): BlocksEnv {
	const now = () => Math.floor(Date.now() / 1000);
	const me = 'preview-customer';
	let next = 1;
	const items = new Map<string, BlockItem[]>();
	const files = new Map<string, { bytes: Uint8Array; type: string }>();
	const blocks = new Map<string, Block>();
	for (const m of modules) {
		for (const b of m.blocks) blocks.set(`${m.instance}/${b.key}`, b);
		for (const [key, list] of Object.entries(m.items)) {
			items.set(
				`${m.instance}/${key}`,
				list.map((i) => ({
					id: i.id ?? `s-${next++}`,
					data: i.data,
					position: i.position ?? i.createdAt ?? now(),
					authorRole: i.authorRole ?? 'admin',
					authorCustomerId: i.authorCustomerId ?? null,
					createdAt: i.createdAt ?? now(),
					updatedAt: i.updatedAt ?? i.createdAt ?? now()
				}))
			);
		}
		for (const [id, file] of Object.entries(m.files ?? {})) files.set(id, file);
	}
	const list = (inst: string, key: string) => {
		const found = items.get(`${inst}/${key}`) ?? [];
		items.set(`${inst}/${key}`, found);
		return found;
	};
	const add = (inst: string, key: string, data: Record<string, unknown>, position?: number) => {
		const item: BlockItem = {
			id: `s-${next++}`,
			data,
			position: position ?? now(),
			authorRole: role,
			authorCustomerId: role === 'client' ? me : null,
			createdAt: now(),
			updatedAt: now()
		};
		list(inst, key).push(item);
		return item;
	};
	let teamKey: Promise<unknown> | null = null;
	const bytesOf = async (file: FileLike) => new Uint8Array(await file.arrayBuffer());

	return {
		api: {
			async get(_co, inst, key) {
				const block = blocks.get(`${inst}/${key}`);
				if (!block) throw notFound('blocco');
				return { block, items: list(inst, key), role, me, canWrite: true, canMoveAll: true };
			},
			async create(_co, inst, key, data, position) {
				return { item: add(inst, key, data as Record<string, unknown>, position) };
			},
			async update(_co, inst, key, id, patch) {
				const item = list(inst, key).find((i) => i.id === id);
				if (!item) throw notFound('elemento');
				const p = patch as { data?: Record<string, unknown>; position?: number };
				if (p.data) item.data = { ...item.data, ...p.data };
				if (typeof p.position === 'number') item.position = p.position;
				item.updatedAt = now();
				return { item };
			},
			async remove(_co, inst, key, id) {
				const found = list(inst, key);
				const at = found.findIndex((i) => i.id === id);
				if (at >= 0) found.splice(at, 1);
			},
			async upload(_co, inst, key, file, folder) {
				const data = {
					name: file.name,
					size: file.size ?? 0,
					type: file.type,
					folder: folder ?? null,
					version: 1
				};
				const item = add(inst, key, data);
				files.set(item.id, { bytes: await bytesOf(file), type: file.type });
				return { item };
			},
			async replace(_co, inst, key, id, file) {
				const item = list(inst, key).find((i) => i.id === id);
				if (!item) throw notFound('elemento');
				files.set(id, { bytes: await bytesOf(file), type: file.type });
				item.data = {
					...item.data,
					name: file.name,
					size: file.size ?? 0,
					type: file.type,
					updatedAt: now()
				};
				return { item };
			},
			async download(_co, _inst, _key, id) {
				const file = files.get(id);
				if (!file) throw notFound('file');
				return file.bytes;
			},
			async comment(_co, inst, key, id, text) {
				const item = list(inst, key).find((i) => i.id === id);
				if (!item) throw notFound('elemento');
				const comments = Array.isArray(item.data.comments) ? item.data.comments : [];
				const comment = {
					text,
					at: new Date().toISOString(),
					by: role === 'admin' ? 'quilo' : 'client',
					author: { id: me, name: 'Anteprima' }
				};
				item.data = { ...item.data, comments: [...comments, comment] };
				item.updatedAt = now();
				return { item };
			},
			async notify() {
				return { sentTo: ['anteprima@example.com'], failed: [] };
			},
			async teamKey() {
				teamKey ??= sampleTeamKey();
				return teamKey;
			},
			async uploadAnswerFile(_co, inst, _key, _id, file) {
				const item = add(inst, 'files', {
					name: file.name,
					size: file.size ?? 0,
					type: file.type,
					folder: null,
					version: 1
				});
				files.set(item.id, { bytes: await bytesOf(file), type: file.type });
				return { id: item.id, name: file.name, block: 'files' };
			},
			async automations(_co, inst, key) {
				return (
					modules.find((m) => m.instance === inst)?.automations?.[key] ?? {
						linked: false,
						available: false,
						automations: []
					}
				);
			}
		},
		platform: {
			saveDownload: async () => null,
			reveal: async () => undefined,
			openPath: async () => undefined,
			openUrl: async (url) => void window.open(url, '_blank', 'noopener'),
			archiveStatus: async () => ({ supported: false, version: null, modelsReady: false }),
			addToArchive: async () => undefined,
			prepareImage: async (_co, file) => file,
			reportError: (message) => console.error(message),
			copyText: (text) => navigator.clipboard.writeText(text),
			// No network here: every page counts as refusing to be framed.
			probe: async () => ({ status: 403, headers: new Headers() })
		}
	};
}
