// The files the app and Claude exchange in a project's ".quilo" folder: the
// project file, the questions Claude leaves, its result and the requirements.
// Claude writes all but the project file, and may edit that one too, so every
// reader takes any text and answers a usable value or nothing; none throws.
import { isProjectType, type ProjectType } from './types';

export const PROJECT_FILE = '.quilo/project.json';
export const ASK_FILE = '.quilo/ask.json';
export const RESULT_FILE = '.quilo/result.json';
export const REQUIREMENTS_FILE = '.quilo/requirements.json';

export interface ScriptItem {
	name: string;
	file: string;
	url: string;
	embed: string;
}

export interface ScriptsSettings {
	bucket: string;
	publicUrl: string;
	items?: ScriptItem[];
}

/** The project file: the known keys, and whatever else it holds, kept as it is. */
export interface ProjectFile {
	v: 1;
	companyId: unknown;
	instance: unknown;
	type: ProjectType;
	name: string;
	createdAt?: string;
	answers?: Record<string, unknown>;
	conventions?: { version?: unknown };
	session?: unknown;
	urls?: unknown;
	icon?: unknown;
	logo?: unknown;
	scripts?: unknown;
	[key: string]: unknown;
}

export type QuestionKind = 'text' | 'choice' | 'multi' | 'confirm';

export interface Question {
	id: string;
	question: string;
	kind: QuestionKind;
	options: string[];
	why?: string;
}

export type ResultStatus = 'done' | 'partial' | 'failed';

export interface RunResult {
	summary: string;
	status: ResultStatus;
	decisions: string[];
	next: string[];
	urls: Record<string, string>;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** JSON of a text, or undefined when it is none. */
export function parseJson(text: string | null | undefined): unknown {
	if (typeof text !== 'string') return undefined;
	try {
		return JSON.parse(text) as unknown;
	} catch {
		return undefined;
	}
}

/** The first `max` characters (code points, so no emoji is split). */
export function cut(text: string, max: number): string {
	if (text.length <= max) return text;
	return Array.from(text.slice(0, max * 2))
		.slice(0, max)
		.join('');
}

const strings = (value: unknown, max: number): string[] =>
	Array.isArray(value)
		? value.filter((entry): entry is string => typeof entry === 'string').slice(0, max)
		: [];

/** A valid project file: JSON, `v` 1, a project type and a text name; else null. */
export function parseProject(text: string | null | undefined): ProjectFile | null {
	const value = parseJson(text);
	if (!isObject(value)) return null;
	if (value.v !== 1 || !isProjectType(value.type) || typeof value.name !== 'string') return null;
	return value as ProjectFile;
}

/** The project's Claude Code session, when it holds one as text. */
export const projectSession = (project: ProjectFile): string | null =>
	typeof project.session === 'string' && project.session !== '' ? project.session : null;

/** The project's addresses: only text values are taken. */
export function projectUrls(project: ProjectFile): Record<string, string> {
	if (!isObject(project.urls)) return {};
	const out: Record<string, string> = {};
	for (const [key, value] of Object.entries(project.urls)) {
		if (typeof value === 'string') out[key] = value;
	}
	return out;
}

/** One address of the project that may be opened: http(s) only, since Claude can edit the file. */
export function webUrl(value: string | undefined | null): string | null {
	if (typeof value !== 'string') return null;
	try {
		const url = new URL(value.trim());
		return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
	} catch {
		return null;
	}
}

const isScriptItem = (value: unknown): value is ScriptItem =>
	isObject(value) &&
	typeof value.name === 'string' &&
	typeof value.file === 'string' &&
	typeof value.url === 'string' &&
	typeof value.embed === 'string';

/** The scripts settings, when the file holds a bucket and an address as text; bad items are left out. */
export function projectScripts(project: ProjectFile): ScriptsSettings | null {
	const s = project.scripts;
	if (!isObject(s) || typeof s.bucket !== 'string' || typeof s.publicUrl !== 'string') return null;
	return {
		bucket: s.bucket,
		publicUrl: s.publicUrl,
		...(Array.isArray(s.items) ? { items: s.items.filter(isScriptItem) } : {})
	};
}

/** The text of a look key (icon, logo), when it is one. */
export const lookText = (project: ProjectFile, key: 'icon' | 'logo'): string | null =>
	typeof project[key] === 'string' && project[key] !== '' ? project[key] : null;

const KINDS: readonly string[] = ['text', 'choice', 'multi', 'confirm'];

/** Claude's questions; an empty list when the file is missing, broken or has none usable. */
export function parseQuestions(text: string | null | undefined): Question[] {
	const value = parseJson(text);
	if (!isObject(value) || !Array.isArray(value.questions)) return [];
	const out: Question[] = [];
	for (const entry of value.questions) {
		if (out.length === 15) break;
		if (!isObject(entry)) continue;
		if (typeof entry.question !== 'string' || entry.question.trim() === '') continue;
		const options = strings(entry.options, 12);
		let kind = (KINDS.includes(entry.kind as string) ? entry.kind : 'text') as QuestionKind;
		if ((kind === 'choice' || kind === 'multi') && options.length === 0) kind = 'text';
		const question: Question = {
			id:
				typeof entry.id === 'string' && entry.id !== '' ? cut(entry.id, 60) : `q${out.length + 1}`,
			question: cut(entry.question, 500),
			kind,
			options
		};
		if (typeof entry.why === 'string') question.why = cut(entry.why, 500);
		out.push(question);
	}
	return out;
}

const STATUSES: readonly string[] = ['done', 'partial', 'failed'];

/** Claude's result, or null when the file is missing, broken or has no summary. */
export function parseResult(text: string | null | undefined): RunResult | null {
	const value = parseJson(text);
	if (!isObject(value) || typeof value.summary !== 'string') return null;
	const urls: Record<string, string> = {};
	if (isObject(value.urls)) {
		for (const [key, url] of Object.entries(value.urls)) {
			if (typeof url === 'string' && (url.startsWith('http://') || url.startsWith('https://')))
				urls[cut(key, 40)] = url;
		}
	}
	return {
		summary: value.summary,
		status: (STATUSES.includes(value.status as string) ? value.status : 'partial') as ResultStatus,
		decisions: strings(value.decisions, 20),
		next: strings(value.next, 20),
		urls
	};
}

/**
 * The shop's domain from the requirements: its "store" text without spaces at
 * the ends, a leading scheme or anything from the first "/"; null otherwise.
 */
export function requirementsStore(text: string | null | undefined): string | null {
	const value = text === null || text === undefined ? {} : parseJson(text);
	if (!isObject(value) || typeof value.store !== 'string') return null;
	const store = value.store
		.trim()
		.replace(/^https?:\/\//u, '')
		.replace(/\/.*$/su, '');
	return store === '' ? null : store;
}
