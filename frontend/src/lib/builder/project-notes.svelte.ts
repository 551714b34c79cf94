// The Iterate tab's notes: the site review's notes kept as files in the
// project's ".quilo/notes" folder instead of on the product's server, and
// handed to Claude Code in the project's build conversation.
import { untrack } from 'svelte';
import { mcpToolName, pickMcpServer, type ClaudeClient } from '$lib/claude';
import {
	SITE_TYPES,
	isPlatform,
	parseAnswer,
	reviewReadme,
	type Platform,
	type ReviewAnswer,
	type SiteType,
	type RunSite
} from '$lib/review/claude-files';
import { noteFromItem, type ClaudeState, type ReviewNote } from '$lib/review/notes';
import type { ReviewBackend } from '$lib/review/session.svelte';
import { projectUrls } from './files';
import { jsonText, type ProjectCommands } from './project-api';
import type { RunSession } from './run-session.svelte';

export const NOTES_DIR = '.quilo/notes';
export const BUSY = 'Claude sta già lavorando: aspetta che finisca.';

/** A note id is used in file names and prompts only when it is a plain file stem. */
export const isNoteId = (id: unknown): id is string =>
	typeof id === 'string' && /^[A-Za-z0-9][A-Za-z0-9_-]{0,79}$/u.test(id);

export type NotesFiles = Pick<ProjectCommands, 'read' | 'write' | 'notes'>;
export type NotesClient = Pick<ClaudeClient, 'mcpServers' | 'plugins'>;

export interface NotesDeps {
	files: NotesFiles;
	client: NotesClient;
	newId?: () => string;
	now?: () => Date;
}

const NEW_NOTE_FIELDS = [
	'note',
	'type',
	'severity',
	'url',
	'title',
	'window',
	'element',
	'consoleErrors',
	'failedRequests'
] as const;

/** An address without its fragment; null when there is none. */
export const withoutFragment = (value: unknown): string | null =>
	typeof value === 'string' && value !== '' ? value.split('#')[0]! : null;

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** The note of a file's text, or null when the file is not a note. */
export function readNote(text: string): ReviewNote | null {
	let file: unknown;
	try {
		file = JSON.parse(text);
	} catch {
		return null;
	}
	if (!isRecord(file) || !isNoteId(file.id) || typeof file.note !== 'string') return null;
	const address = withoutFragment(file.url) ?? withoutFragment(file.page);
	const createdAt =
		typeof file.createdAt === 'number' && Number.isFinite(file.createdAt) ? file.createdAt : 0;
	return noteFromItem({
		id: file.id,
		data: { ...file, url: address },
		position: 0,
		authorRole: file.authorRole === 'client' ? 'client' : 'admin',
		authorCustomerId: null,
		createdAt,
		updatedAt: createdAt
	});
}

/** The prompt that hands notes to Claude. */
export function handOffPrompt(ids: readonly string[], instruction: string): string {
	const files = ids.map((id) => `${NOTES_DIR}/${id}.json`).join(', ');
	const words = ids.length === 1 ? 'la segnalazione' : `le ${ids.length} segnalazioni`;
	const steer = instruction.replace(/\s+/gu, ' ').trim();
	return `Sistema ${words} di Iterate: ${files}. Leggi prima ${NOTES_DIR}/README.md, poi ogni segnalazione e i suoi screenshot. Per ognuna trova la causa, correggi il progetto e scrivi la risposta nel campo "answer" del suo file, come spiega il README. Non pubblicare.${steer ? `\n\nIndicazione, da seguire: ${steer}` : ''}`;
}

export class ProjectNotes {
	readonly session: RunSession;
	notes: ReviewNote[] = $state.raw([]);
	answers: Record<string, ReviewAnswer> = $state.raw({});
	working: string[] = $state.raw([]);
	readonly #deps: NotesDeps;
	readonly #newId: () => string;
	readonly #now: () => Date;

	constructor(session: RunSession, deps: NotesDeps) {
		this.session = session;
		this.#deps = deps;
		this.#newId = deps.newId ?? (() => crypto.randomUUID());
		this.#now = deps.now ?? (() => new Date());
	}

	get #path(): string {
		return this.session.path;
	}

	async load(): Promise<ReviewNote[]> {
		const files = await this.#deps.files.notes(this.#path).catch(() => []);
		const notes: ReviewNote[] = [];
		const answers: Record<string, ReviewAnswer> = {};
		for (const [, text] of files) {
			const note = readNote(text);
			if (!note) continue;
			notes.push(note);
			const answered = parseAnswer(text);
			if (answered) answers[note.id] = answered.answer;
		}
		notes.sort((a, b) => b.createdAt - a.createdAt);
		this.notes = notes;
		this.answers = answers;
		return notes;
	}

	async write(note: Record<string, unknown>): Promise<void> {
		if (!isNoteId(note.id)) throw `nota non valida: ${String(note.id)}`;
		await this.#deps.files.write(this.#path, `${NOTES_DIR}/${note.id}.json`, jsonText(note));
	}

	async read(id: string): Promise<Record<string, unknown> | null> {
		if (!isNoteId(id)) return null;
		const text = await this.#deps.files.read(this.#path, `${NOTES_DIR}/${id}.json`);
		try {
			const value: unknown = text === null ? null : JSON.parse(text);
			return isRecord(value) ? value : null;
		} catch {
			return null;
		}
	}

	/** What the README tells Claude about the site. */
	async site(): Promise<RunSite> {
		const type = this.session.project.type;
		const platform: Platform = isPlatform(type) ? type : 'code';
		const [servers, plugins] = await Promise.all([
			this.#deps.client.mcpServers().catch(() => []),
			this.#deps.client.plugins().catch((): string[] => [])
		]);
		const kind: SiteType = SITE_TYPES[platform];
		const mcp = kind.mcp.flatMap((k) => {
			const server = pickMcpServer(servers, k);
			return server ? [mcpToolName(server.name)] : [];
		});
		return {
			platform,
			urls: Object.values(projectUrls(this.session.project)),
			mcp,
			skills: kind.plugin !== null && plugins.includes(kind.plugin)
		};
	}

	/** Hands the notes to Claude in the build conversation; false when nothing started. */
	async toClaude(ids: readonly string[], instruction: string): Promise<boolean> {
		const kept = ids.filter(isNoteId);
		if (kept.length === 0 || this.session.running) return false;
		await this.#deps.files.write(
			this.#path,
			`${NOTES_DIR}/README.md`,
			reviewReadme(await this.site())
		);
		this.working = [...kept];
		return this.session.run(handOffPrompt(kept, instruction), await this.session.buildTools(), {
			label: 'iterate'
		});
	}

	/** The store the review session uses instead of the product's server. */
	readonly backend: ReviewBackend = {
		create: async (fields) => {
			const id = this.#newId();
			const note: Record<string, unknown> = {
				id,
				audience: 'team',
				authorRole: 'admin',
				createdAt: Math.floor(this.#now().getTime() / 1000)
			};
			for (const key of NEW_NOTE_FIELDS) if (key in fields) note[key] = fields[key];
			note.url = withoutFragment(fields.url);
			note.page = note.url;
			Object.assign(note, {
				status: 'open',
				resolution: null,
				replies: [],
				attachments: [],
				answer: null
			});
			await this.write(note);
			return id;
		},
		attach: async (id, kind, png) => {
			if (!isNoteId(id)) throw `nota non valida: ${id}`;
			const name = `${id}-${kind}.png`;
			await this.#deps.files.write(this.#path, `${NOTES_DIR}/${name}`, png);
			const note = await this.read(id);
			if (!note) return;
			const list = (value: unknown): string[] =>
				Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
			const attachments = list(note.attachments);
			const screenshots = list(note.screenshots);
			if (!attachments.includes(kind)) attachments.push(kind);
			if (!screenshots.includes(name)) screenshots.push(name);
			note.attachments = attachments;
			delete note.screenshots;
			note.screenshots = screenshots;
			await this.write(note);
		},
		act: async (id, action, text) => {
			const note = await this.read(id);
			if (!note) return;
			const at = this.#now().toISOString();
			if (text !== '') {
				const replies = Array.isArray(note.replies) ? note.replies : [];
				note.replies = [...replies, { at, by: 'client', text }];
			}
			const statuses: Record<string, string> = {
				resolve: 'resolved',
				reject: 'rejected',
				reopen: 'open',
				close: 'closed',
				verify: 'closed'
			};
			if (statuses[action]) note.status = statuses[action];
			if (action === 'reopen') note.answer = null;
			if (action === 'resolve' || action === 'reject') note.resolution = { at, text };
			await this.write(note);
			await this.load();
		},
		claude: async (note, instruction) => {
			if (this.session.running) throw BUSY;
			await this.toClaude([note.id], instruction);
		},
		claudeOf: (id): ClaudeState => ({
			working: this.session.running && this.working.includes(id),
			answer: this.answers[id]?.message ?? null
		}),
		watch: (changed) =>
			$effect.root(() => {
				$effect(() => {
					const running = this.session.running;
					void this.working;
					untrack(() => {
						if (running) changed(false);
						else void this.load().then(() => changed(true));
					});
				});
			})
	};
}

const notesByFolder = new Map<string, ProjectNotes>();

/** The notes of a project folder, the same object for the page's life. */
export function notesFor(session: RunSession, deps: NotesDeps): ProjectNotes {
	let notes = notesByFolder.get(session.path);
	if (!notes) {
		notes = new ProjectNotes(session, deps);
		notesByFolder.set(session.path, notes);
	}
	return notes;
}
