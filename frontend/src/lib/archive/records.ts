// What the archive's commands and engine answer, read defensively: a missing
// or mistyped member becomes its default (false, 0, none, empty), never a crash.
export const isObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null =>
	typeof value === 'string' && value !== '' ? value : null;
const count = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
const texts = (value: unknown): string[] =>
	Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];

/** The answer of `archivio_status`. */
export interface ArchiveStatus {
	supported: boolean;
	version: string | null;
	outdated: boolean;
	modelsReady: boolean;
	running: boolean;
	audioReady: boolean;
	ramGb: number;
	localReady: boolean;
	localOn: boolean;
	syncOn: boolean;
}

export function readStatus(value: unknown): ArchiveStatus {
	const v = isObject(value) ? value : {};
	return {
		supported: v.supported === true,
		version: textOrNull(v.version),
		outdated: v.outdated === true,
		modelsReady: v.modelsReady === true,
		running: v.running === true,
		audioReady: v.audioReady === true,
		ramGb: count(v.ramGb),
		localReady: v.localReady === true,
		localOn: v.localOn === true,
		syncOn: v.syncOn === true
	};
}

/** One progress message of the install commands. */
export interface Progress {
	done: number;
	total: number;
	what: string;
}

export const readProgress = (value: unknown): Progress => {
	const v = isObject(value) ? value : {};
	return { done: count(v.done), total: count(v.total), what: text(v.what) };
};

/** The kinds the engine gives documents; any other kind is shown as it came. */
export const DOCUMENT_KINDS = ['pdf', 'docx', 'md', 'txt', 'image', 'audio', 'video', 'link'];
export const DOCUMENT_STATUSES = ['queued', 'processing', 'ready', 'error'];

export interface ArchiveDocument {
	id: string;
	title: string;
	kind: string;
	status: string;
	summary: string | null;
	tags: string[];
	origPath: string;
	pageCount: number;
	/** Seconds since 1970, or a "YYYY-MM-DD" text; anything else is none. */
	addedAt: number | string | null;
	errorMsg: string | null;
}

export function readDocument(value: unknown): ArchiveDocument | null {
	if (!isObject(value)) return null;
	const id = typeof value.id === 'number' ? String(value.id) : text(value.id);
	if (id === '') return null;
	const added = value.added_at;
	return {
		id,
		title: text(value.title),
		kind: text(value.kind),
		status: text(value.status),
		summary: textOrNull(value.summary),
		// The list keys rows by tag and by id: repeats would break it.
		tags: [...new Set(texts(value.tags))],
		origPath: text(value.orig_path),
		pageCount: count(value.page_count),
		addedAt:
			(typeof added === 'number' && Number.isFinite(added)) || typeof added === 'string'
				? added
				: null,
		errorMsg: textOrNull(value.error_msg)
	};
}

/** A document list (a list, or an object holding one under "documents"). */
export function readDocuments(value: unknown): ArchiveDocument[] {
	const list = Array.isArray(value)
		? value
		: isObject(value) && Array.isArray(value.documents)
			? value.documents
			: [];
	const seen = new Set<string>();
	return list.flatMap((value) => {
		const doc = readDocument(value);
		if (!doc || seen.has(doc.id)) return [];
		seen.add(doc.id);
		return [doc];
	});
}

/** The first notebook's id, or none. */
export function readNotebook(value: unknown): string | null {
	const list = Array.isArray(value)
		? value
		: isObject(value) && Array.isArray(value.notebooks)
			? value.notebooks
			: [];
	const first: unknown = list[0];
	if (!isObject(first)) return null;
	if (typeof first.id === 'number') return String(first.id);
	return textOrNull(first.id);
}

export interface SearchHit {
	documentId: string;
	text: string;
}

/** Search hits: a list of `{chunk: {document_id, text}}`, or an object holding that list under "hits". */
export function readHits(value: unknown): SearchHit[] {
	const list = Array.isArray(value)
		? value
		: isObject(value) && Array.isArray(value.hits)
			? value.hits
			: [];
	return list.flatMap((hit) => {
		const chunk = isObject(hit) && isObject(hit.chunk) ? hit.chunk : null;
		if (!chunk) return [];
		const id =
			typeof chunk.document_id === 'number' ? String(chunk.document_id) : text(chunk.document_id);
		return id === '' ? [] : [{ documentId: id, text: text(chunk.text) }];
	});
}

export interface ViewerRecord {
	source: string | null;
	hasFile: boolean;
	canonicalText: string | null;
}

export function readViewer(value: unknown): ViewerRecord {
	const v = isObject(value) ? value : {};
	return {
		source: textOrNull(v.source),
		hasFile: v.has_file === true,
		canonicalText: typeof v.canonical_text === 'string' ? v.canonical_text : null
	};
}

export interface AddResult {
	path: string;
	error: string | null;
}

export function readAddResults(value: unknown): AddResult[] {
	const list = Array.isArray(value)
		? value
		: isObject(value) && Array.isArray(value.results)
			? value.results
			: [];
	return list.filter(isObject).map((r) => ({
		path: text(r.path),
		error: r.error === null || r.error === undefined || r.error === '' ? null : String(r.error)
	}));
}

export interface LocalSource {
	marker: string;
	title: string;
	page: number | null;
}

export type LocalEvent =
	| { type: 'sources'; sources: LocalSource[] }
	| { type: 'token'; text: string }
	| { type: 'error'; message: string }
	| { type: 'done'; chatId: string | null; usedMarkers: string[] };

/** One local chat event; null for anything unreadable or of an unknown type. */
export function readLocalEvent(message: unknown): LocalEvent | null {
	let value = message;
	if (typeof value === 'string') {
		try {
			value = JSON.parse(value);
		} catch {
			return null;
		}
	}
	if (!isObject(value)) return null;
	switch (value.type) {
		case 'sources':
			return {
				type: 'sources',
				sources: (Array.isArray(value.sources) ? value.sources : []).filter(isObject).map((s) => ({
					marker: typeof s.marker === 'number' ? String(s.marker) : text(s.marker),
					title: text(s.document_title),
					page:
						typeof s.page_start === 'number' && Number.isFinite(s.page_start) ? s.page_start : null
				}))
			};
		case 'token':
			return { type: 'token', text: text(value.text) };
		case 'error':
			return { type: 'error', message: text(value.message) };
		case 'done':
			return {
				type: 'done',
				chatId:
					typeof value.chat_id === 'number' ? String(value.chat_id) : textOrNull(value.chat_id),
				usedMarkers: (Array.isArray(value.used_markers) ? value.used_markers : []).map(String)
			};
		default:
			return null;
	}
}

/** The terms list of the product's server; anything else is an empty list. */
export const readTerms = (value: unknown): string[] => texts(isObject(value) ? value.terms : null);

export const readSynced = (value: unknown): number => count(isObject(value) ? value.synced : 0);
export const readTicket = (value: unknown): string => text(isObject(value) ? value.ticket : '');
