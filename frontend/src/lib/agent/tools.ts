// The agent's tools: which ones a channel has, which are on and ready, the
// badge each shows; the MCP tools of the company's servers and when one may be
// chosen; the bodies of the test chat.
import { type AgentView, isRec, isTelegram, list, numberOf, rec, records, text } from './types';

export interface ToolDef {
	key: string;
	needs?: 'catalog' | 'calendar';
	/** Staff can switch it; one without a switch is always on. */
	switch: boolean;
	/** Telegram only: the company's own tools. */
	internal: boolean;
}

const tool = (key: string, needs: ToolDef['needs'], sw: boolean, internal = false): ToolDef => ({
	key,
	...(needs ? { needs } : {}),
	switch: sw,
	internal
});

export const TOOLS: readonly ToolDef[] = [
	tool('passa_a_persona', undefined, true),
	tool('cerca_prodotti', 'catalog', false),
	tool('slot_liberi', 'calendar', true),
	tool('prenota', 'calendar', true),
	tool('le_mie_prenotazioni', 'calendar', true),
	tool('annulla_prenotazione', 'calendar', true),
	tool('sposta_prenotazione', 'calendar', true),
	tool('segnalazioni', undefined, true, true),
	tool('rapportini', undefined, true, true),
	tool('approvazioni', undefined, true, true),
	tool('note_spese', undefined, true, true),
	tool('promemoria', undefined, true, true),
	tool('documenti', undefined, true, true)
];

export type Channel = 'telegram' | 'whatsapp';
export type ToolBadge = 'off' | 'needsCatalog' | 'needsCalendar' | 'active';

export interface ToolRow {
	key: string;
	on: boolean;
	ready: boolean;
	badge: ToolBadge;
	switch: boolean;
}

export const channelOf = (view: AgentView | null): Channel =>
	isTelegram(view) ? 'telegram' : 'whatsapp';

/** The tool switches as the number reports them (key → on). */
export const toolSwitches = (view: AgentView | null): Record<string, boolean> => {
	const out: Record<string, boolean> = {};
	for (const [key, value] of Object.entries(rec(rec(numberOf(view).tools).on)))
		out[key] = value === true;
	return out;
};

export function toolRows(view: AgentView | null, staff: boolean): ToolRow[] {
	const number = numberOf(view);
	const channel = channelOf(view);
	const switches = toolSwitches(view);
	const calendar = rec(number.tools).calendar === true;
	const products = Number(rec(view?.catalog).count) > 0;
	const rows: ToolRow[] = [];
	for (const def of TOOLS) {
		if (channel === 'whatsapp' && def.internal) continue;
		const on = !def.switch || switches[def.key] === true;
		const ready = def.needs === 'calendar' ? calendar : def.needs === 'catalog' ? products : true;
		if (!staff && !on) continue;
		const badge: ToolBadge = !on
			? 'off'
			: !ready && def.needs === 'catalog'
				? 'needsCatalog'
				: !ready && def.needs === 'calendar'
					? 'needsCalendar'
					: 'active';
		rows.push({ key: def.key, on, ready, badge, switch: def.switch });
	}
	return rows;
}

/** The settings to send when one tool is switched: the current switches plus this one. */
export function settingsWithTool(view: AgentView | null, key: string, on: boolean) {
	const settings = clone(rec(numberOf(view).settings));
	settings.tools = { ...toolSwitches(view), [key]: on };
	return settings;
}

// MCP servers and their tools.

export interface McpTool {
	id: string;
	name: string;
	title: string;
	description: string;
	readOnly: boolean;
	/** Declared safe on this channel: the server receives who is writing. */
	safe: boolean;
}
export interface McpServer {
	instance: string;
	label: string;
	url: string;
	tools: McpTool[];
}

/** The servers as shown for a channel; a tool without `channels` is not declared safe. */
export function mcpServers(answer: unknown, channel: Channel): McpServer[] {
	return records(rec(answer).servers).map((server) => {
		const instance = text(server.instance);
		return {
			instance,
			label: text(server.label) || instance,
			url: text(server.url),
			tools: records(server.tools).map((t) => ({
				id: `${instance}:${text(t.name)}`,
				name: text(t.name),
				title: text(t.title) || text(t.name),
				description: text(t.description),
				readOnly: t.readOnly === true,
				safe: list(t.channels).includes(channel)
			}))
		};
	});
}

/** A tool's checkbox: off while busy; an unsafe tool only to take it away. */
export const mcpDisabled = (tool: McpTool, chosen: readonly string[], busy: boolean): boolean =>
	busy || (!tool.safe && !chosen.includes(tool.id));

/** The chosen ids after ticking (added at the end) or unticking one. */
export const mcpToggled = (chosen: readonly string[], id: string, on: boolean): string[] =>
	on ? (chosen.includes(id) ? [...chosen] : [...chosen, id]) : chosen.filter((c) => c !== id);

export const chosenMcp = (view: AgentView | null): string[] =>
	list(rec(numberOf(view).settings).mcpTools).filter((v): v is string => typeof v === 'string');

export function settingsWithMcp(view: AgentView | null, mcpTools: string[]) {
	const settings = clone(rec(numberOf(view).settings));
	settings.mcpTools = mcpTools;
	return settings;
}

// The test chat.

export interface TestMessage {
	role: 'user' | 'assistant';
	content: string;
	error?: boolean;
	tools?: Array<{ name: string; input: unknown }>;
	/** The draft was asked for but the published version answered. */
	notDraft?: boolean;
}

/** The worker's "test" body: every message but the errors, and `draft` only when testing it. */
export const testBody = (messages: readonly TestMessage[], draft: boolean) => ({
	messages: messages.filter((m) => !m.error).map((m) => ({ role: m.role, content: m.content })),
	...(draft ? { draft: true } : {})
});

/** The message an answer of the worker becomes. */
export function answerMessage(answer: unknown, draft: boolean, failed: string): TestMessage {
	const a = rec(answer);
	if (typeof a.reply === 'string') {
		const tools = records(a.tools).map((t) => ({ name: text(t.name), input: t.input }));
		return {
			role: 'assistant',
			content: a.reply,
			...(tools.length ? { tools } : {}),
			...(draft && a.kb !== 'draft' ? { notDraft: true } : {})
		};
	}
	const message = text(rec(a.error).message);
	return { role: 'assistant', content: message || failed, error: true };
}

/** A tool's input as one line of JSON text. */
export function inputText(input: unknown): string {
	try {
		return JSON.stringify(input) ?? '';
	} catch {
		return String(input);
	}
}

const clone = (value: Record<string, unknown>): Record<string, unknown> =>
	isRec(value) ? (JSON.parse(JSON.stringify(value)) as Record<string, unknown>) : {};
