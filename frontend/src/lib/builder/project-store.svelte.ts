// The projects of one module instance: the list read from the project root,
// the one the builder shows, creation and trashing, and one run session per
// project. Stores live for the page's life, one per company and instance.
import { CLAUDE_FILE, SKILL_FILE, claudeMd, firstPrompt, skillMd } from './instructions';
import { PROJECT_FILE, parseProject, type ProjectFile } from './files';
import { jsonText, type ProjectCommands } from './project-api';
import { RunSession, type SessionClient } from './run-session.svelte';
import type { ProjectType } from './types';

export interface ProjectEntry {
	path: string;
	project: ProjectFile;
}

export interface Conventions {
	version: unknown;
	markdown: string;
}

export interface StoreDeps {
	commands: ProjectCommands;
	client: SessionClient;
	/** The conventions of a project type from the product's API; rejects with its message. */
	conventions(type: ProjectType): Promise<unknown>;
	/** Ends the project's local preview before its folder goes: a server must not run from the Trash. */
	stopPreview(path: string): Promise<void>;
}

export interface Look {
	icon?: string;
	logo?: string;
}

function readConventions(value: unknown): Conventions {
	const object =
		typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
	return {
		version: object.version ?? null,
		markdown: typeof object.markdown === 'string' ? object.markdown : ''
	};
}

const byName = (a: ProjectEntry, b: ProjectEntry): number =>
	a.project.name.localeCompare(b.project.name);

export class ProjectStore {
	readonly companyId: string;
	readonly instance: string;
	projects: ProjectEntry[] = $state.raw([]);
	selected: string | null = $state(null);
	loaded = $state(false);
	readonly sessions = new Map<string, RunSession>();
	readonly #deps: StoreDeps;

	constructor(companyId: string, instance: string, deps: StoreDeps) {
		this.companyId = companyId;
		this.instance = instance;
		this.#deps = deps;
	}

	async load(): Promise<void> {
		const listed = await this.#deps.commands.list().catch(() => []);
		const projects: ProjectEntry[] = [];
		for (const [path, text] of listed) {
			const project = parseProject(text);
			if (project && project.companyId === this.companyId && project.instance === this.instance)
				projects.push({ path, project });
		}
		this.projects = projects.sort(byName);
		if (this.selected !== null && !projects.some((entry) => entry.path === this.selected))
			this.selected = null;
		this.loaded = true;
	}

	/** Creates the project and starts its first run; answers its folder once the run has started. */
	async create(
		companyName: string,
		type: ProjectType,
		answers: Record<string, unknown>
	): Promise<string> {
		const typed = typeof answers.name === 'string' ? answers.name.trim() : '';
		const name = typed === '' ? 'Progetto' : typed;
		const goal = typeof answers.goal === 'string' ? answers.goal : '';
		const conventions = readConventions(await this.#deps.conventions(type));
		const { commands } = this.#deps;
		const path = await commands.create(companyName, name);
		const project: ProjectFile = {
			v: 1,
			companyId: this.companyId,
			instance: this.instance,
			type,
			name,
			createdAt: new Date().toISOString(),
			answers,
			conventions: { version: conventions.version }
		};
		await commands.write(path, PROJECT_FILE, jsonText(project));
		await commands.write(path, CLAUDE_FILE, claudeMd(conventions.markdown, name, type, goal));
		await commands.write(path, SKILL_FILE, skillMd(conventions.markdown, type));

		await this.load();
		this.selected = path;
		const session = this.session(path) ?? this.#open(path, project);
		session.starting('build');
		await session.run(firstPrompt(name), await session.buildTools(), { label: 'build' });
		return path;
	}

	/** Moves the project to the Trash; a refusal reaches the caller and changes nothing. */
	async trash(path: string): Promise<void> {
		await this.#deps.stopPreview(path).catch(() => undefined);
		await this.#deps.commands.trash(path);
		this.sessions.delete(path);
		if (this.selected === path) this.selected = null;
		await this.load();
	}

	session(path: string): RunSession | null {
		const known = this.sessions.get(path);
		if (known) return known;
		const entry = this.projects.find((p) => p.path === path);
		return entry ? this.#open(path, entry.project) : null;
	}

	#open(path: string, project: ProjectFile): RunSession {
		const session = new RunSession(path, project, this.#deps.client, this.#deps.commands);
		this.sessions.set(path, session);
		return session;
	}

	/** Sets or removes the project's icon and logo (an empty value removes), then saves the file. */
	async setLook(path: string, look: Look): Promise<void> {
		const session = this.session(path);
		if (!session) return;
		const project = session.project;
		for (const key of ['icon', 'logo'] as const) {
			if (!(key in look)) continue;
			const value = look[key];
			if (value) project[key] = value;
			else delete project[key];
		}
		await session.saveProject();
		const copy = JSON.parse(jsonText(project)) as ProjectFile;
		this.projects = this.projects.map((entry) =>
			entry.path === path ? { path, project: copy } : entry
		);
	}
}
