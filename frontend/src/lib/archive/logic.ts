// The archive screen's rules that need no state: filters, tag chips, search
// snippets, media types, dates, progress, the question prompt and durations.
import type { ArchiveDocument, ArchiveStatus, Progress } from './records';

export const DOCUMENT_EXTENSIONS = ['pdf', 'docx', 'md', 'txt', 'png', 'jpg', 'jpeg', 'webp'];
export const MEDIA_EXTENSIONS = ['mp3', 'm4a', 'wav', 'ogg', 'flac', 'aiff', 'mp4', 'mov'];

/** What the file picker offers: the media ones only once the audio pack is installed. */
export const pickExtensions = (audioReady: boolean): string[] =>
	audioReady ? [...DOCUMENT_EXTENSIONS, ...MEDIA_EXTENSIONS] : [...DOCUMENT_EXTENSIONS];

export const KIND_FILTERS = [
	'all',
	'pdf',
	'docx',
	'text',
	'image',
	'audio',
	'video',
	'link'
] as const;
export type KindFilter = (typeof KIND_FILTERS)[number];

export function kindKeeps(filter: KindFilter, kind: string): boolean {
	if (filter === 'all') return true;
	if (filter === 'text') return kind === 'md' || kind === 'txt';
	return kind === filter;
}

/** The search words: trimmed, lower case, split at white space. */
export const searchWords = (search: string): string[] =>
	search.trim().toLowerCase().split(/\s+/).filter(Boolean);

export interface Filters {
	search: string;
	kind: KindFilter;
	tags: string[];
}

export const filtersActive = (f: Filters): boolean =>
	f.search.trim() !== '' || f.kind !== 'all' || f.tags.length > 0;

// Each document's search text, made once per document read from the engine.
const haystacks = new WeakMap<ArchiveDocument, string>();
const haystackOf = (d: ArchiveDocument): string => {
	let text = haystacks.get(d);
	if (text === undefined) {
		text = [d.title, d.summary ?? '', ...d.tags, d.origPath].join(' ').toLowerCase();
		haystacks.set(d, text);
	}
	return text;
};

/** The documents that pass the filters; a search hit lets a document through too. */
export function filterDocuments(
	documents: ArchiveDocument[],
	filters: Filters,
	hits: ReadonlyMap<string, string>
): ArchiveDocument[] {
	const words = searchWords(filters.search);
	const kind = filters.kind;
	const tags = [...filters.tags];
	return documents.filter((d) => {
		if (!kindKeeps(kind, d.kind)) return false;
		if (!tags.every((t) => d.tags.includes(t))) return false;
		if (words.length === 0 || hits.has(d.id)) return true;
		const haystack = haystackOf(d);
		return words.every((w) => haystack.includes(w));
	});
}

/** Every tag of the documents, most used first, then in the user's alphabetical order. */
export function tagChips(documents: ArchiveDocument[], locale: string): string[] {
	const uses = new Map<string, number>();
	for (const d of documents) for (const t of new Set(d.tags)) uses.set(t, (uses.get(t) ?? 0) + 1);
	const collator = new Intl.Collator(locale);
	return [...uses.entries()]
		.sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0]))
		.map(([tag]) => tag);
}

/** The passage of a hit around the first search word it holds. */
export function snippet(hit: string, words: string[]): string {
	const lower = hit.toLowerCase();
	let at = 0;
	for (const w of words) {
		const i = lower.indexOf(w);
		if (i >= 0) {
			at = i;
			break;
		}
	}
	const start = Math.max(0, at - 60);
	const body = hit
		.slice(start, at + 140)
		.replace(/\s+/g, ' ')
		.trim();
	return `${start > 0 ? '…' : ''}${body}…`;
}

const MEDIA_TYPES: Record<string, string> = {
	pdf: 'application/pdf',
	png: 'image/png',
	jpg: 'image/jpeg',
	jpeg: 'image/jpeg',
	webp: 'image/webp',
	mp3: 'audio/mpeg',
	m4a: 'audio/mp4',
	wav: 'audio/wav',
	ogg: 'audio/ogg',
	flac: 'audio/flac',
	aiff: 'audio/aiff',
	mp4: 'video/mp4',
	mov: 'video/quicktime',
	webm: 'video/webm',
	mkv: 'video/x-matroska'
};

/** The lower-case extension of a path: after the last dot, without any query or fragment. */
export function extensionOf(path: string): string {
	const clean = path.split(/[?#]/, 1)[0] ?? '';
	const dot = clean.lastIndexOf('.');
	if (dot < 0) return '';
	const ext = clean.slice(dot + 1).toLowerCase();
	return ext.includes('/') || ext.includes('\\') ? '' : ext;
}

/**
 * The media type a document's bytes are shown with; null when the table has
 * none. Only types of the table ever reach the frame or a player, never HTML.
 */
export function mediaType(origPath: string, kind: string): string | null {
	const type = MEDIA_TYPES[extensionOf(origPath)];
	if (type) return type;
	return kind === 'pdf' ? 'application/pdf' : null;
}

/** Whether a kind's bytes are shown as media. */
export const hasMedia = (kind: string): boolean =>
	kind === 'pdf' || kind === 'image' || kind === 'audio' || kind === 'video';

/** The date a document was added; none for anything unreadable. */
export function addedDate(value: number | string | null): Date | null {
	if (typeof value === 'number') {
		if (!Number.isFinite(value)) return null;
		const date = new Date(value * 1000);
		return Number.isNaN(date.getTime()) ? null : date;
	}
	if (typeof value !== 'string') return null;
	const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
	if (!m) return null;
	const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
	const date = new Date(y, mo - 1, d, 12);
	return date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/** Day, short month name and year in the interface's language. */
export function dateText(date: Date, locale: string): string {
	const tag = locale === 'en' ? 'en-GB' : 'it-IT';
	let format = dateFormats.get(tag);
	if (!format) {
		format = new Intl.DateTimeFormat(tag, { day: 'numeric', month: 'short', year: 'numeric' });
		dateFormats.set(tag, format);
	}
	return format.format(date);
}

export const percent = (p: Progress): number =>
	p.total > 0 ? Math.round((p.done / p.total) * 100) : 0;

const mb = (bytes: number) => `${Math.round(bytes / 1_048_576)} MB`;
export const sizesText = (p: Progress): string => `${mb(p.done)} / ${mb(p.total)}`;

export interface AnsweredTurn {
	question: string;
	raw: string;
	status: string;
}

export const LANGUAGE_LINE = { it: 'Rispondi in italiano.', en: 'Write your answer in English.' };

/** The prompt of a Claude question: the last four answered turns, the question, the language line. */
export function buildPrompt(
	turns: AnsweredTurn[],
	question: string,
	language: 'it' | 'en'
): string {
	const answered = turns.filter((t) => t.status === 'done').slice(-4);
	const lines: string[] = [];
	if (answered.length > 0) {
		lines.push('La conversazione finora:');
		for (const t of answered) lines.push(`Domanda: ${t.question}`, `Risposta: ${t.raw}`);
		lines.push('', 'Nuova domanda:');
	}
	lines.push(question.trim(), '', LANGUAGE_LINE[language]);
	return lines.join('\n');
}

export const durationText = (ms: number): string =>
	ms < 1000 ? `${Math.round(ms)} ms` : `${Math.round(ms / 1000)} s`;

/** The part of a path after the last slash or backslash. */
export const fileNameOf = (path: string): string => path.split(/[/\\]/).pop() ?? path;

export const linkValid = (url: string): boolean => /^https?:\/\//.test(url);

/** The memory the model on this computer asks for, in GB. */
export const LOCAL_MIN_RAM_GB = 28;

export type LocalSection = 'tooSmall' | 'on' | 'enable' | 'download';

export function localSection(status: ArchiveStatus | null): LocalSection {
	if (!status || status.ramGb < LOCAL_MIN_RAM_GB) return 'tooSmall';
	if (status.localOn) return 'on';
	return status.localReady ? 'enable' : 'download';
}

/** Whether the files block offers "add to the archive": supported, installed and ready. */
export const archiveOffered = (status: ArchiveStatus): boolean =>
	status.supported && status.version !== null && status.modelsReady;

/** A file the archive can take (audio and video even before the audio pack). */
export const archivable = (name: string): boolean => {
	const ext = extensionOf(name);
	return DOCUMENT_EXTENSIONS.includes(ext) || MEDIA_EXTENSIONS.includes(ext);
};

export const STORAGE_KEY = 'quilo.archivio.anonymize';

/** The stored switch: off only when "off" is stored; storage failures count as nothing stored. */
export function storedAnonymize(storage: Pick<Storage, 'getItem'> | undefined): boolean {
	try {
		return storage?.getItem(STORAGE_KEY) !== 'off';
	} catch {
		return true;
	}
}

export function storeAnonymize(storage: Pick<Storage, 'setItem'> | undefined, on: boolean): void {
	try {
		storage?.setItem(STORAGE_KEY, on ? 'on' : 'off');
	} catch {
		// A full or refused storage only loses the preference.
	}
}

/** The source lines a local answer gets for the markers it used. */
export function sourceLines(
	sources: { marker: string; title: string; page: number | null }[],
	used: string[]
): string {
	const lines = sources
		.filter((s) => used.includes(s.marker))
		.map((s) => `[${s.marker}] ${s.title}${s.page !== null ? `, p. ${s.page}` : ''}`);
	return lines.length > 0 ? `\n\n${lines.join('  \n')}` : '';
}
