// The files block's entries, read from items: folders and files with their
// defaults, kinds, size texts, the folder chain, move targets and who may
// delete what.
import { isTemporary, type BlockItem, type Role } from './types';

export const MAX_UPLOAD = 52_428_800;
export const MAX_THUMBNAIL = 8_388_608;
const MAX_CHAIN = 100;

export interface Version {
	v: number;
	name: string;
	size: number;
	at: number;
	by: string | null;
}

export interface FolderEntry {
	kind: 'folder';
	item: BlockItem;
	id: string;
	name: string;
	parent: string | null;
}

export interface FileEntry {
	kind: 'file';
	item: BlockItem;
	id: string;
	name: string;
	folder: string | null;
	size: number;
	type: string;
	version?: number;
	updatedAt?: number;
	teamOnly: boolean;
	versions: Version[];
}

export type Entry = FolderEntry | FileEntry;

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const ref = (v: unknown): string | null =>
	typeof v === 'string' && v !== '' ? v : finite(v) ? String(v) : null;

function readVersions(value: unknown): Version[] {
	if (!Array.isArray(value)) return [];
	const out: Version[] = [];
	for (const raw of value) {
		if (!raw || typeof raw !== 'object') continue;
		const r = raw as Record<string, unknown>;
		if (!finite(r.v)) continue;
		const by =
			r.by && typeof r.by === 'object' ? str((r.by as Record<string, unknown>).name) : null;
		out.push({
			v: r.v,
			name: str(r.name) ?? '',
			size: finite(r.size) ? r.size : 0,
			at: finite(r.at) ? r.at : 0,
			by
		});
	}
	return out.sort((a, b) => b.v - a.v);
}

export function readEntry(item: BlockItem): Entry {
	const d = item.data;
	if (d.kind === 'folder') {
		return { kind: 'folder', item, id: item.id, name: str(d.name) ?? '', parent: ref(d.parent) };
	}
	const entry: FileEntry = {
		kind: 'file',
		item,
		id: item.id,
		name: str(d.name) ?? 'file',
		folder: ref(d.folder),
		size: finite(d.size) ? d.size : 0,
		type: str(d.type) ?? '',
		teamOnly: d.teamOnly === true,
		versions: readVersions(d.versions)
	};
	if (finite(d.version)) entry.version = d.version;
	if (finite(d.updatedAt)) entry.updatedAt = d.updatedAt;
	return entry;
}

export type FileKind = 'image' | 'video' | 'audio' | 'archive' | 'sheet' | 'text' | 'other';

export const extensionOf = (name: string): string => {
	const dot = name.lastIndexOf('.');
	return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
};

const BY_EXTENSION: Record<string, FileKind> = {
	zip: 'archive',
	rar: 'archive',
	'7z': 'archive',
	gz: 'archive',
	tar: 'archive',
	csv: 'sheet',
	xls: 'sheet',
	xlsx: 'sheet',
	numbers: 'sheet',
	pdf: 'text',
	doc: 'text',
	docx: 'text',
	txt: 'text',
	md: 'text',
	rtf: 'text',
	pages: 'text'
};

export function fileKind(name: string, type: string): FileKind {
	for (const kind of ['image', 'video', 'audio'] as const)
		if (type.startsWith(`${kind}/`)) return kind;
	return BY_EXTENSION[extensionOf(name)] ?? 'other';
}

const THUMB_TYPES: Record<string, string> = {
	png: 'image/png',
	jpg: 'image/jpeg',
	jpeg: 'image/jpeg',
	webp: 'image/webp',
	gif: 'image/gif',
	avif: 'image/avif',
	svg: 'image/svg+xml'
};

/** The image type a gallery thumbnail is drawn with, or null when the file gets its icon. */
export function thumbnailType(file: Pick<FileEntry, 'name' | 'type' | 'size'>): string | null {
	const type = THUMB_TYPES[extensionOf(file.name)] ?? file.type;
	if (!type.startsWith('image/')) return null;
	// A size of 0 is unknown: tried too.
	return file.size > MAX_THUMBNAIL ? null : type;
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

// Formatters are costly to make and lists show thousands of sizes: one per language and precision.
const formats = new Map<string, Intl.NumberFormat>();
function numberFormat(locale: 'it' | 'en', digits: number): Intl.NumberFormat {
	const key = `${locale}:${digits}`;
	let format = formats.get(key);
	if (!format) {
		format = new Intl.NumberFormat(locale === 'it' ? 'it-IT' : 'en-GB', {
			maximumFractionDigits: digits
		});
		formats.set(key, format);
	}
	return format;
}

export function sizeText(bytes: number, locale: 'it' | 'en'): string {
	let value = Math.max(0, bytes);
	let unit = 0;
	while (value >= 1024 && unit < UNITS.length - 1) {
		value /= 1024;
		unit += 1;
	}
	const digits = unit === 0 || value >= 10 ? 0 : 1;
	return `${numberFormat(locale, digits).format(value)} ${UNITS[unit]}`;
}

export function splitBySize<T extends { size: number }>(files: T[]): { ok: T[]; tooBig: T[] } {
	return {
		ok: files.filter((f) => f.size <= MAX_UPLOAD),
		tooBig: files.filter((f) => f.size > MAX_UPLOAD)
	};
}

export class FileTree {
	readonly entries: Entry[];
	readonly folders = new Map<string, FolderEntry>();

	constructor(items: readonly BlockItem[]) {
		this.entries = items.map(readEntry);
		for (const e of this.entries) if (e.kind === 'folder') this.folders.set(e.id, e);
	}

	placeOf(entry: Entry): string | null {
		return entry.kind === 'folder' ? entry.parent : entry.folder;
	}

	/** The folders from the top down to `id` (cycles and unknown parents stop the chain). */
	chain(id: string | null): FolderEntry[] {
		const out: FolderEntry[] = [];
		const seen = new Set<string>();
		let at = id;
		while (at !== null && out.length < MAX_CHAIN && !seen.has(at)) {
			const folder = this.folders.get(at);
			if (!folder) break;
			seen.add(at);
			out.unshift(folder);
			at = folder.parent;
		}
		return out;
	}

	children(folder: string | null): Entry[] {
		return this.entries.filter((e) => this.placeOf(e) === folder);
	}

	/** Sub-folders by name in the language's collation, then files newest first. */
	listing(
		folder: string | null,
		locale: 'it' | 'en'
	): { folders: FolderEntry[]; files: FileEntry[] } {
		const collator = new Intl.Collator(locale === 'it' ? 'it-IT' : 'en-GB');
		const here = this.children(folder);
		return {
			folders: here
				.filter((e): e is FolderEntry => e.kind === 'folder')
				.sort((a, b) => collator.compare(a.name, b.name)),
			files: here
				.filter((e): e is FileEntry => e.kind === 'file')
				.sort((a, b) => b.item.createdAt - a.item.createdAt)
		};
	}

	/** Whether `id` is `folder` or lies inside it. */
	within(id: string | null, folder: string): boolean {
		return this.chain(id).some((f) => f.id === folder);
	}

	pathLabel(folder: string): string {
		return this.chain(folder)
			.map((f) => f.name)
			.join(' / ');
	}

	/** Where an entry can move: the top (null) first, then folders by label. */
	moveTargets(
		entry: Entry,
		rootLabel: string,
		locale: 'it' | 'en'
	): Array<{ id: string | null; label: string }> {
		const place = this.placeOf(entry);
		const collator = new Intl.Collator(locale === 'it' ? 'it-IT' : 'en-GB');
		const targets: Array<{ id: string | null; label: string }> = [];
		if (place !== null) targets.push({ id: null, label: rootLabel });
		const folders = [...this.folders.values()]
			.filter((f) => f.id !== place && !isTemporary(f.id))
			.filter((f) => entry.kind !== 'folder' || !this.within(f.id, entry.id))
			.map((f) => ({ id: f.id as string | null, label: this.pathLabel(f.id) }))
			.sort((a, b) => collator.compare(a.label, b.label));
		return targets.concat(folders);
	}

	isValidTarget(entry: Entry, target: string | null): boolean {
		if (isTemporary(entry.id) || this.placeOf(entry) === target) return false;
		// A folder still being created has no id the server knows yet.
		if (target !== null && (isTemporary(target) || !this.folders.has(target))) return false;
		return entry.kind !== 'folder' || target === null || !this.within(target, entry.id);
	}

	isEmpty(folder: string): boolean {
		return this.children(folder).length === 0;
	}
}

/** Whether the viewer may delete the entry (folders only when empty). */
export function deleteRule(
	tree: FileTree,
	entry: Entry,
	viewer: { role: Role; me: string | null; canWrite: boolean }
): 'allowed' | 'notEmpty' | 'no' {
	if (isTemporary(entry.id)) return 'no';
	const mine =
		viewer.role === 'admin' ||
		(viewer.canWrite &&
			entry.item.authorCustomerId !== null &&
			entry.item.authorCustomerId === viewer.me);
	if (!mine) return 'no';
	if (entry.kind === 'folder' && !tree.isEmpty(entry.id)) return 'notEmpty';
	return 'allowed';
}

export const ARCHIVE_EXTENSIONS: ReadonlySet<string> = new Set(
	'pdf docx md txt png jpg jpeg webp mp3 m4a wav ogg flac aiff mp4 mov'.split(' ')
);
