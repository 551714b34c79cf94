// The project types of the builder and what each offers: tabs, publishing,
// the MCP servers and Bash tools its build runs may use.
import { mcpToolName, pickMcpServer, type McpKind, type McpServer } from '$lib/claude';

export const PROJECT_TYPES = [
	'webflow',
	'tarnwick_webflow',
	'astro',
	'tarnwick_astro',
	'sveltekit',
	'shopify',
	'hono',
	'void'
] as const;

export type ProjectType = (typeof PROJECT_TYPES)[number];
export type PublishKind = 'webflow' | 'shopify' | 'cloudflare' | 'void';

export interface TypeInfo {
	iterate: boolean;
	publishing: PublishKind;
	github: boolean;
	scripts: boolean;
	mcp: readonly McpKind[];
	/** Build runs get the common Bash set. */
	bash: boolean;
}

export const TYPE_INFO: Record<ProjectType, TypeInfo> = {
	webflow: {
		iterate: true,
		publishing: 'webflow',
		github: false,
		scripts: true,
		mcp: ['webflow', 'figma'],
		bash: false
	},
	tarnwick_webflow: {
		iterate: true,
		publishing: 'webflow',
		github: false,
		scripts: true,
		mcp: ['webflow', 'tarnwick', 'shopify', 'figma'],
		bash: false
	},
	astro: {
		iterate: true,
		publishing: 'cloudflare',
		github: true,
		scripts: false,
		mcp: ['figma'],
		bash: true
	},
	tarnwick_astro: {
		iterate: true,
		publishing: 'cloudflare',
		github: true,
		scripts: false,
		mcp: ['tarnwick', 'shopify', 'figma'],
		bash: true
	},
	sveltekit: {
		iterate: true,
		publishing: 'cloudflare',
		github: true,
		scripts: false,
		mcp: ['figma'],
		bash: true
	},
	shopify: {
		iterate: true,
		publishing: 'shopify',
		github: true,
		scripts: false,
		mcp: ['shopify', 'figma'],
		bash: true
	},
	hono: {
		iterate: false,
		publishing: 'cloudflare',
		github: true,
		scripts: false,
		mcp: [],
		bash: true
	},
	void: {
		iterate: true,
		publishing: 'void',
		github: true,
		scripts: false,
		mcp: ['figma'],
		bash: true
	}
};

export const isProjectType = (value: unknown): value is ProjectType =>
	typeof value === 'string' && (PROJECT_TYPES as readonly string[]).includes(value);

export const BASE_TOOLS = [
	'Read',
	'Glob',
	'Grep',
	'Edit',
	'Write',
	'MultiEdit',
	'TodoWrite',
	'Skill',
	'WebFetch',
	'WebSearch'
] as const;

export const COMMON_BASH = [
	'Bash(npm:*)',
	'Bash(pnpm:*)',
	'Bash(npx:*)',
	'Bash(node:*)',
	'Bash(git:*)',
	'Bash(mkdir:*)',
	'Bash(ls:*)'
] as const;

const unique = (list: readonly string[]): string[] => [...new Set(list)];

/** The allowed tools of a build run of this type, given the tool's MCP servers. */
export function buildTools(type: ProjectType, servers: readonly McpServer[]): string[] {
	const info = TYPE_INFO[type];
	const mcp = info.mcp.flatMap((kind) => {
		const server = pickMcpServer(servers, kind);
		return server ? [mcpToolName(server.name)] : [];
	});
	return unique([
		...BASE_TOOLS,
		...(info.bash ? COMMON_BASH : []),
		...(type === 'shopify' ? ['Bash(shopify:*)'] : []),
		...mcp
	]);
}
