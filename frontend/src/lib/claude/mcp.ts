// Finding the MCP servers a project needs among the tool's own, and naming
// their tools in a run's allowed-tools list.
import { appContext } from '$lib/app-context.generated';
import type { McpServer } from './types';

export type McpKind = 'webflow' | 'tarnwick' | 'shopify' | 'figma';

const onHost = (server: McpServer, host: string): boolean =>
	`${server.url}/`.includes(`//${host}/`);

const namedAs = (server: McpServer, word: string): boolean => {
	const name = server.name.toLowerCase();
	return name === word || name.endsWith(`:${word}`);
};

/** Recognisers of the four kinds of server the screens look for. */
export const MCP_MATCHERS: Record<McpKind, (server: McpServer) => boolean> = {
	webflow: (s) =>
		onHost(s, appContext.mcpHosts.webflow) || s.name.toLowerCase().includes('webflow'),
	tarnwick: (s) => onHost(s, appContext.mcpHosts.tarnwick) || namedAs(s, 'tarnwick'),
	shopify: (s) => {
		const both = `${s.name} ${s.url}`.toLowerCase();
		return both.includes('shopify') && !both.includes('tarnwick');
	},
	figma: (s) => onHost(s, appContext.mcpHosts.figma) || namedAs(s, 'figma')
};

/** A connected server of the kind, preferring the user's own over a plug-in's. */
export function pickMcpServer(servers: readonly McpServer[], kind: McpKind): McpServer | null {
	const connected = servers.filter((s) => MCP_MATCHERS[kind](s) && s.connected);
	return connected.find((s) => !s.name.startsWith('plugin:')) ?? connected[0] ?? null;
}

/** The allowed-tools entry that admits every tool of one server. */
export const mcpToolName = (serverName: string): string =>
	`mcp__${serverName.replace(/[^A-Za-z0-9_-]/gu, '_')}`;
