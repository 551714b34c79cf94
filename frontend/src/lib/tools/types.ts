// The connected-tools module's records, as the product's API gives them.
import type { Schema } from './schema-form';

export interface Tool {
	name: string;
	title?: string;
	description?: string;
	inputSchema?: Schema;
	annotations?: { destructiveHint?: boolean; readOnlyHint?: boolean };
}

export interface ToolConnection {
	connected: boolean;
	at?: number;
	by?: string;
}

export interface ToolsView {
	tools: Tool[];
	prompts: unknown[];
	connection: ToolConnection | null;
	claude: { name: string; hasKey: boolean };
	configured: boolean;
	admin?: Record<string, unknown>;
}

export type ContentItem =
	| { type: 'text'; text: string }
	| { type: 'image' | 'audio'; data: string; mimeType: string }
	| { type: 'resource_link'; uri: string; title?: string; name?: string }
	| { type: 'resource'; resource: { text?: string; uri?: string } }
	| { type: string; [member: string]: unknown };

export interface CallResult {
	isError?: boolean;
	structuredContent?: unknown;
	content?: ContentItem[];
}

export interface CallRecord {
	at: number;
	tool: string;
	args: unknown;
	ok: boolean;
	ms: number;
	error?: string;
	via?: string;
	by?: string;
}

export interface PromptRunRecord {
	id: string | number;
	title: string;
	args: Record<string, unknown>;
	at: number;
	ms: number;
	ok: boolean | null;
	by?: string;
	output?: string;
	error?: string;
}
