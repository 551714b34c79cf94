// The connected-tools screen's state for one activation: the view (replaced by
// every reload, older answers dropped), the chosen tool and its form, the call
// and its result, and the history.
import { collectArgs, formNodes, initialValue, type FormNode } from './schema-form';
import type { ToolsApi } from './api';
import type { CallRecord, CallResult, Tool, ToolsView } from './types';
import { isDestructive } from './tool-result';

export type ToolsTab = 'tools' | 'prompts' | 'history' | 'setup' | 'promptsSetup';

export interface ToolsScreenDeps {
	api: ToolsApi;
	/** The text shown for a failed load or call (the server's message, else a fallback). */
	failureText: (error: unknown) => string;
	/** A validation problem, already worded, shown as an error toast. */
	problem: (text: string) => void;
	problemText: (label: string, problem: 'required' | 'number' | 'json') => string;
}

export class ToolsScreenState {
	view: ToolsView | null = $state.raw(null);
	loadError: string | null = $state(null);
	chosen: string | null = $state(null);
	search = $state('');
	values: Record<string, unknown> = $state({});
	calling = $state(false);
	result: CallResult | null = $state.raw(null);
	callError: string | null = $state(null);
	confirming = $state(false);
	history: CallRecord[] | null = $state.raw(null);
	#generation = 0;

	constructor(private readonly deps: ToolsScreenDeps) {}

	get tool(): Tool | null {
		return this.view?.tools.find((t) => t.name === this.chosen) ?? null;
	}

	get nodes(): FormNode[] {
		return this.tool ? formNodes(this.tool.inputSchema) : [];
	}

	async load(lang: string): Promise<void> {
		const generation = ++this.#generation;
		try {
			const view = await this.deps.api.view(lang);
			if (generation !== this.#generation) return;
			this.view = view;
			this.loadError = null;
		} catch (error) {
			if (generation !== this.#generation) return;
			this.loadError = this.deps.failureText(error);
		}
	}

	/** A new company, activation or language: nothing of the old view stays. */
	reset(): void {
		this.#generation += 1;
		this.view = null;
		this.loadError = null;
		this.chosen = null;
		this.result = null;
		this.callError = null;
		this.history = null;
	}

	choose(name: string): void {
		this.chosen = name;
		const values: Record<string, unknown> = {};
		for (const node of formNodes(this.view?.tools.find((t) => t.name === name)?.inputSchema)) {
			values[node.key] = initialValue(node);
		}
		this.values = values;
		this.result = null;
		this.callError = null;
	}

	/** The run button: validates, asks first for a destructive tool, then calls. */
	async submit(): Promise<void> {
		const tool = this.tool;
		if (!tool || this.calling) return;
		const outcome = collectArgs(this.nodes, $state.snapshot(this.values));
		if (!outcome.ok) {
			this.deps.problem(this.deps.problemText(outcome.label, outcome.problem));
			return;
		}
		if (isDestructive(tool) && !this.confirming) {
			this.confirming = true;
			return;
		}
		this.confirming = false;
		this.calling = true;
		this.result = null;
		this.callError = null;
		try {
			this.result = await this.deps.api.call(tool.name, outcome.args);
		} catch (error) {
			this.callError = this.deps.failureText(error);
		} finally {
			this.calling = false;
		}
	}

	/** Loading the history never shows an error: a failure counts as an empty list. */
	async loadHistory(): Promise<void> {
		try {
			this.history = await this.deps.api.calls();
		} catch (error) {
			console.warn(`Refresh of the tool history failed: ${String(error)}`);
			this.history = [];
		}
	}
}
