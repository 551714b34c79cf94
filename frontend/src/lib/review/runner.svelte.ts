// Hands review reports to Claude Code: writes the run folder (README, one file
// per report, its screenshots), runs Claude Code in the site's work folder and
// reads the answers back from the reports' files when the run ends. One runner
// per reviewed block.
import {
	claudeClient,
	mcpToolName,
	pickMcpServer,
	type ClaudeClient,
	type ClaudeEvent,
	type McpKind
} from '$lib/claude';
import { invoke } from '$lib/shell';
import {
	SITE_TYPES,
	isPlatform,
	newRunId,
	noteFileText,
	parseAnswer,
	reviewPrompt,
	reviewReadme,
	reviewTools,
	type Platform,
	type ReviewAnswer,
	type RunSite
} from './claude-files';
import type { ReviewNote, ReviewTarget } from './notes';

export type RunnerStatus = 'idle' | 'preparing' | 'running' | 'done' | 'stopped' | 'error';
export type SkillsState = 'none' | 'checking' | 'ok' | 'missing';

const EVENTS_KEPT = 200;
const FOLDER_REFUSED = 'Scegli di nuovo la cartella';

export interface RunnerDeps {
	claude: Pick<ClaudeClient, 'mcpServers' | 'plugins' | 'run' | 'stop'>;
	/** A report's attachment bytes. */
	attachment: (id: string, name: string) => Promise<Uint8Array>;
	storage?: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
	now?: () => Date;
}

const errorText = (error: unknown): string =>
	error instanceof Error ? error.message : String(error);

export class ReviewRunner {
	readonly target: ReviewTarget;
	folder = $state<string | null>(null);
	site = $state<RunSite>({ platform: 'code', urls: [], mcp: [], skills: false });
	platformSet = $state(false);
	/** Per MCP server of the type: undefined not yet known, the configured server's name, or null. */
	mcpFound = $state<Partial<Record<McpKind, string | null>>>({});
	skillsState = $state<SkillsState>('none');
	run = $state<string | null>(null);
	sent = $state<string[]>([]);
	answers = $state<Record<string, ReviewAnswer>>({});
	status = $state<RunnerStatus>('idle');
	events = $state<ClaudeEvent[]>([]);
	cwd = $state<string | null>(null);
	error = $state<string | null>(null);
	runningId = $state<number | null>(null);

	#deps: RunnerDeps;
	#storage: RunnerDeps['storage'];

	constructor(target: ReviewTarget, deps: RunnerDeps) {
		this.target = target;
		this.#deps = deps;
		this.#storage = deps.storage === undefined ? (globalThis.localStorage ?? null) : deps.storage;
		this.folder = this.#read('folder');
		this.run = this.#read('run');
		try {
			const sent: unknown = JSON.parse(this.#read('sent') ?? '[]');
			this.sent = Array.isArray(sent) ? sent.filter((s): s is string => typeof s === 'string') : [];
		} catch {
			this.sent = [];
		}
		if (this.run) void this.readAnswers();
	}

	#key(name: string): string {
		return `quilo.review.${name}:${this.target.companyId}:${this.target.instance}`;
	}

	#read(name: string): string | null {
		try {
			return this.#storage?.getItem(this.#key(name)) ?? null;
		} catch {
			return null;
		}
	}

	#write(name: string, value: string | null): void {
		try {
			if (value === null) this.#storage?.removeItem(this.#key(name));
			else this.#storage?.setItem(this.#key(name), value);
		} catch {
			// Kept for this session only.
		}
	}

	get type() {
		return SITE_TYPES[this.site.platform];
	}

	get missing(): 'folder' | 'mcp' | null {
		const type = this.type;
		if (type.code) return this.folder ? null : 'folder';
		if (type.required && !this.mcpFound[type.required]) return 'mcp';
		return null;
	}

	get busy(): boolean {
		return this.status === 'preparing' || this.status === 'running';
	}

	async setSite(kind: string, urls: string[], recheck = false): Promise<void> {
		this.platformSet = isPlatform(kind);
		const platform: Platform = isPlatform(kind) ? kind : 'code';
		const type = SITE_TYPES[platform];
		this.site = { platform, urls, mcp: [], skills: false };
		this.mcpFound = {};
		this.skillsState = type.plugin ? 'checking' : 'none';
		const [servers, plugins] = await Promise.all([
			type.mcp.length ? this.#deps.claude.mcpServers(recheck) : Promise.resolve([]),
			type.plugin ? this.#deps.claude.plugins(recheck) : Promise.resolve([])
		]);
		if (this.site.platform !== platform) return;
		const found: Partial<Record<McpKind, string | null>> = {};
		for (const kind of type.mcp) found[kind] = pickMcpServer(servers, kind)?.name ?? null;
		this.mcpFound = found;
		const skills = type.plugin ? plugins.includes(type.plugin) : false;
		this.skillsState = type.plugin ? (skills ? 'ok' : 'missing') : 'none';
		this.site = {
			platform,
			urls,
			mcp: Object.values(found)
				.filter((n): n is string => typeof n === 'string')
				.map(mcpToolName),
			skills
		};
	}

	async workdir(): Promise<string | null> {
		if (this.type.code) return this.folder;
		return invoke<string>('review_workspace', {
			company: this.target.companyId,
			instance: this.target.instance
		});
	}

	setFolder(folder: string | null): void {
		this.folder = folder;
		this.#write('folder', folder);
	}

	async readAnswers(): Promise<void> {
		const run = this.run;
		if (!run) return;
		try {
			const site = await this.workdir();
			if (!site) throw new Error('no folder');
			const files = await invoke<unknown>('review_read_notes', { site, run });
			const answers: Record<string, ReviewAnswer> = {};
			for (const entry of Array.isArray(files) ? files : []) {
				const text = Array.isArray(entry) ? entry[1] : null;
				if (typeof text !== 'string') continue;
				const parsed = parseAnswer(text);
				if (parsed) answers[parsed.id] = parsed.answer;
			}
			this.answers = answers;
		} catch {
			this.answers = {};
		}
	}

	async #writeFile(site: string, run: string, name: string, bytes: Uint8Array): Promise<void> {
		await invoke('review_write_file', bytes, {
			headers: { 'x-site': encodeURIComponent(site), 'x-run': run, 'x-name': name }
		});
	}

	async start(notes: readonly ReviewNote[], steering: string): Promise<void> {
		if (this.missing || notes.length === 0 || this.busy) return;
		const site = this.site;
		let folder: string | null;
		try {
			folder = await this.workdir();
		} catch (error) {
			this.status = 'error';
			this.error = errorText(error);
			return;
		}
		if (!folder) return;
		const run = newRunId(this.#deps.now?.() ?? new Date());
		this.status = 'preparing';
		this.error = null;
		this.events = [];
		try {
			// Copied into this realm's array type, which is what the shell sends raw.
			const encoder = { encode: (text: string) => Uint8Array.from(new TextEncoder().encode(text)) };
			await this.#writeFile(folder, run, 'README.md', encoder.encode(reviewReadme(site)));
			for (const note of notes) {
				const written: string[] = [];
				for (const name of ['element', 'window'] as const) {
					if (!note.attachments.includes(name)) continue;
					const file = `${note.id}-${name}.png`;
					try {
						const bytes = await this.#deps.attachment(note.id, name);
						await this.#writeFile(folder, run, file, bytes);
						written.push(file);
					} catch {
						// A picture that cannot be read stays out of the run.
					}
				}
				await this.#writeFile(
					folder,
					run,
					`${note.id}.json`,
					encoder.encode(noteFileText(note, written))
				);
			}
			this.run = run;
			this.sent = notes.map((n) => n.id);
			this.answers = {};
			this.#write('run', run);
			this.#write('sent', JSON.stringify(this.sent));
			this.status = 'running';
			this.cwd = folder;
			this.runningId = await this.#deps.claude.run(
				{
					prompt: reviewPrompt(run, notes.length, steering, site),
					cwd: folder,
					allowedTools: reviewTools(site),
					permissionMode: 'acceptEdits'
				},
				(event) => this.#onEvent(event)
			);
		} catch (error) {
			const text = errorText(error);
			this.status = 'error';
			this.error = text;
			if (text.startsWith(FOLDER_REFUSED) && this.type.code) this.setFolder(null);
		}
	}

	#onEvent(event: ClaudeEvent): void {
		this.events = [...this.events, event].slice(-EVENTS_KEPT);
		if (event.kind !== 'exit') return;
		this.runningId = null;
		if (this.status === 'running') this.status = event.code === 0 ? 'done' : 'error';
		if (event.code !== 0 && this.status === 'error') {
			const lastError = [...this.events].reverse().find((e) => e.kind === 'stderr');
			this.error = lastError && lastError.kind === 'stderr' ? lastError.text : `exit ${event.code}`;
		}
		void this.readAnswers();
	}

	async stop(): Promise<void> {
		if (this.status !== 'running') return;
		this.status = 'stopped';
		const id = this.runningId;
		if (id !== null) await this.#deps.claude.stop(id).catch(() => undefined);
	}
}

const runners = new Map<string, ReviewRunner>();

/** The runner of a reviewed block (one per company, module instance and block). */
export function reviewRunnerFor(
	target: ReviewTarget,
	deps: Omit<RunnerDeps, 'claude'> & Partial<RunnerDeps>
): ReviewRunner {
	const key = `${target.companyId}:${target.instance}:${target.block}`;
	let runner = runners.get(key);
	if (!runner) {
		runner = new ReviewRunner(target, { claude: claudeClient, ...deps });
		runners.set(key, runner);
	}
	return runner;
}
