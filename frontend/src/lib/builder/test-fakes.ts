// Small stand-ins for the builder's tests: a project tree in memory that
// answers like the core's project commands, and a Claude client whose runs the
// test drives event by event.
import type { ClaudeEvent, ClaudeListener, McpServer, RunRequest } from '$lib/claude';
import type { ProjectCommands } from './project-api';

export class MemoryProjects implements ProjectCommands {
	/** Folder path to its files (relative path to text). */
	readonly folders = new Map<string, Map<string, string>>();
	readonly failures = new Map<string, string>();
	readonly trashed: string[] = [];
	readonly log: string[] = [];

	#fail(what: string): void {
		this.log.push(what);
		const text = this.failures.get(what.split(' ')[0] ?? '');
		if (text !== undefined) throw text;
	}

	folder(path: string): Map<string, string> {
		const files = this.folders.get(path);
		if (!files) throw `progetto non valido: ${path}`;
		return files;
	}

	async list() {
		this.#fail('list');
		return [...this.folders].map(
			([path, files]) => [path, files.get('.quilo/project.json') ?? ''] as [string, string]
		);
	}
	async create(company: string, name: string) {
		this.#fail(`create ${company}/${name}`);
		let path = `/home/u/Quilo/${company}/${name}`;
		for (let n = 2; this.folders.has(path); n++) path = `/home/u/Quilo/${company}/${name} ${n}`;
		this.folders.set(path, new Map());
		return path;
	}
	async read(path: string, rel: string) {
		this.#fail(`read ${rel}`);
		return this.folder(path).get(rel) ?? null;
	}
	/** Bytes written, by relative path (texts are kept in the folder's map). */
	readonly bytes = new Map<string, Uint8Array>();
	async write(path: string, rel: string, content: string | Uint8Array) {
		this.#fail(`write ${rel}`);
		if (typeof content === 'string') this.folder(path).set(rel, content);
		else {
			this.folder(path).set(rel, `<${content.length} bytes>`);
			this.bytes.set(rel, content);
		}
	}
	async notes(path: string) {
		this.#fail('notes');
		return [...this.folder(path)]
			.filter(([rel]) => /^\.quilo\/notes\/[^/]+\.json$/u.test(rel))
			.map(([rel, text]) => [rel.slice('.quilo/notes/'.length), text] as [string, string])
			.sort(([a], [b]) => (a < b ? -1 : 1));
	}
	async remove(path: string, rel: string) {
		this.#fail(`remove ${rel}`);
		this.folder(path).delete(rel);
	}
	async trash(path: string) {
		this.#fail(`trash ${path}`);
		this.folder(path);
		this.folders.delete(path);
		this.trashed.push(path);
	}
}

export interface FakeRun {
	request: RunRequest;
	emit(...events: ClaudeEvent[]): void;
}

export class FakeClaude {
	readonly runs: FakeRun[] = [];
	readonly stopped: number[] = [];
	servers: McpServer[] = [];
	refuse: string | null = null;
	/** Called with each run before its id is answered: a test may emit events there. */
	beforeAnswer: ((run: FakeRun) => void) | null = null;

	pluginList: string[] = [];
	mcpServers = async (): Promise<McpServer[]> => this.servers;
	plugins = async (): Promise<string[]> => this.pluginList;
	run = async (request: RunRequest, listener: ClaudeListener): Promise<number> => {
		if (this.refuse !== null) throw this.refuse;
		const run: FakeRun = {
			request,
			emit: (...events) => {
				for (const event of events) listener(event);
			}
		};
		this.runs.push(run);
		this.beforeAnswer?.(run);
		return this.runs.length;
	};
	stop = async (id: number): Promise<void> => {
		this.stopped.push(id);
		if (this.refuse !== null) throw this.refuse;
	};

	get last(): FakeRun {
		const run = this.runs.at(-1);
		if (!run) throw new Error('no run started');
		return run;
	}
}

/** Lets pending promise callbacks run. */
export const settle = async (): Promise<void> => {
	for (let i = 0; i < 10; i++) await Promise.resolve();
	await new Promise((resolve) => setTimeout(resolve, 0));
};
