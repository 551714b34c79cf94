// The data of module screens built from blocks, read defensively: the answers
// come from the server, and a member of the wrong type takes its default
// instead of reaching a view.
import type { LocalizedText } from '$lib/texts';

export type Role = 'admin' | 'client';
export type Visibility = 'admin' | 'client_read' | 'client_write';

export interface Block {
	key: string;
	type: string;
	title: LocalizedText;
	description: LocalizedText;
	visibility: Visibility;
	/** Type settings (fields, questions, columns, gallery, originals…) as configured. */
	[setting: string]: unknown;
}

export interface BlockItem {
	id: string;
	data: Record<string, unknown>;
	position: number;
	authorRole: Role;
	authorCustomerId: string | null;
	createdAt: number;
	updatedAt: number;
}

export interface BlockData {
	block: Block;
	items: BlockItem[];
	role: Role;
	me: string | null;
	canWrite: boolean;
	canMoveAll: boolean;
}

type Rec = Record<string, unknown>;

export const isRecord = (value: unknown): value is Rec =>
	typeof value === 'object' && value !== null && !Array.isArray(value);
const num = (value: unknown, fallback = 0): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const text = (value: unknown): string | null =>
	typeof value === 'string' ? value : typeof value === 'number' ? String(value) : null;
const localizedText = (value: unknown): LocalizedText => {
	if (typeof value === 'string') return { it: value };
	if (!isRecord(value)) return {};
	const out: LocalizedText = {};
	if (typeof value.it === 'string') out.it = value.it;
	if (typeof value.en === 'string') out.en = value.en;
	return out;
};
const VISIBILITIES: readonly string[] = ['admin', 'client_read', 'client_write'];

export function readBlock(value: unknown, fallback?: Block): Block | null {
	if (!isRecord(value)) return fallback ?? null;
	const key = text(value.key) ?? fallback?.key;
	if (!key) return null;
	return {
		...value,
		key,
		type: typeof value.type === 'string' ? value.type : (fallback?.type ?? ''),
		title: 'title' in value ? localizedText(value.title) : (fallback?.title ?? {}),
		description:
			'description' in value ? localizedText(value.description) : (fallback?.description ?? {}),
		visibility: VISIBILITIES.includes(value.visibility as string)
			? (value.visibility as Visibility)
			: (fallback?.visibility ?? 'client_read')
	};
}

export function readItem(value: unknown): BlockItem | null {
	if (!isRecord(value)) return null;
	const id = text(value.id);
	if (!id) return null;
	const createdAt = num(value.createdAt);
	return {
		id,
		data: isRecord(value.data) ? value.data : {},
		position: num(value.position, createdAt),
		authorRole: value.authorRole === 'admin' ? 'admin' : 'client',
		authorCustomerId: text(value.authorCustomerId),
		createdAt,
		updatedAt: num(value.updatedAt, createdAt)
	};
}

export class NotBlockData extends Error {
	constructor() {
		super('the answer is not block data');
		this.name = 'NotBlockData';
	}
}

/** A block answer; throws `NotBlockData` when the answer has no usable block or items list. */
export function readBlockData(value: unknown, configured?: Block): BlockData {
	if (!isRecord(value) || !Array.isArray(value.items)) throw new NotBlockData();
	const block = readBlock(value.block, configured);
	if (!block) throw new NotBlockData();
	return {
		block,
		items: value.items.map(readItem).filter((i): i is BlockItem => i !== null),
		role: value.role === 'admin' ? 'admin' : 'client',
		me: text(value.me),
		canWrite: value.canWrite === true,
		canMoveAll: value.canMoveAll === true
	};
}

/** The newest time among the items (0 when none). */
export const newestTime = (items: readonly BlockItem[]): number =>
	items.reduce((max, i) => Math.max(max, i.updatedAt, i.createdAt), 0);

export const isTemporary = (id: string): boolean => id.startsWith('tmp-');

/** A staff member, or the author of the item, may change it; never a temporary one. */
export function mayChange(
	item: BlockItem,
	data: Pick<BlockData, 'role' | 'me'>,
	needsWrite = false,
	canWrite = true
): boolean {
	if (isTemporary(item.id)) return false;
	if (data.role === 'admin') return true;
	if (needsWrite && !canWrite) return false;
	return (
		item.authorRole === 'client' &&
		item.authorCustomerId !== null &&
		item.authorCustomerId === data.me
	);
}
