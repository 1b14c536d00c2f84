import { formatBytes } from "../../lib/format";
import { GRADIENT_COUNT, gradientId, gradientIndex, heatPalette, heatPaletteAtLevel } from "./treemapColors";
import {
  labelCharacters,
  shortenName,
  type CanvasSize,
  type TreemapCellRect,
  type TreemapNode,
} from "./treemapLayout";

const INSET = 4;
const RADIUS = 10;
const FALLBACK_ACCENT = "#7c5cff";

function accentColour(): string {
  if (typeof document === "undefined") return FALLBACK_ACCENT;
  const value = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim();
  return value === "" ? FALLBACK_ACCENT : value;
}

export interface TreemapDrawingProps {
  cells: readonly TreemapCellRect[];
  size: CanvasSize;
  hovered: string | null;
  selected: string | null;
  onHover: (node: TreemapNode | null) => void;
  onSelect: (node: TreemapNode) => void;
  onDrill: (node: TreemapNode) => void;
}

function CellLabels({ cell, w, h }: { cell: TreemapCellRect; w: number; h: number }) {
  if (h < 36 || w < 80) return null;
  const x = cell.x + INSET + 14;
  const top = cell.y + INSET;
  const shorter = Math.min(w, h);
  const name = shortenName(cell.node.name, labelCharacters(w));
  return (
    <g pointerEvents="none">
      <text
        x={x}
        y={top + 22}
        fontSize={Math.min(15, Math.max(11, shorter / 14))}
        fontWeight={600}
        fill="rgba(255,255,255,0.95)"
      >
        {cell.node.isDir ? `📁 ${name}` : name}
      </text>
      {h >= 56 && (
        <text
          x={x}
          y={top + 42}
          fontSize={Math.min(13, Math.max(10, shorter / 18))}
          fontWeight={500}
          fill="rgba(255,255,255,0.85)"
        >
          {formatBytes(cell.node.sizeBytes)}
        </text>
      )}
      {h >= 76 && (
        <text x={x} y={top + 58} fontSize={Math.min(11, Math.max(9, shorter / 24))} fill="rgba(255,255,255,0.55)">
          {`${(cell.share * 100).toFixed(1)}% of view`}
        </text>
      )}
    </g>
  );
}

/** The cells of one laid-out folder as SVG: heat gradients, highlight, selection glow and labels. */
export function TreemapDrawing({ cells, size, hovered, selected, onHover, onSelect, onDrill }: TreemapDrawingProps) {
  const accent = accentColour();
  return (
    <svg width={size.w} height={size.h} role="img" aria-label="Treemap">
      <defs>
        {Array.from({ length: GRADIENT_COUNT }, (_, k) => {
          const palette = heatPaletteAtLevel(k / (GRADIENT_COUNT - 1));
          return (
            <linearGradient key={k} id={gradientId(k)} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={palette.top} />
              <stop offset="100%" stopColor={palette.bottom} />
            </linearGradient>
          );
        })}
        <filter id="cell-glow" x="-30%" y="-30%" width="160%" height="160%">
          <feGaussianBlur in="SourceAlpha" stdDeviation="3.2" result="blur" />
          <feFlood floodColor={accent} floodOpacity="0.55" />
          <feComposite in2="blur" operator="in" result="glow" />
          <feMerge>
            <feMergeNode in="glow" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>
      {cells.map((cell) => {
        const w = Math.max(0, cell.w - 2 * INSET);
        const h = Math.max(0, cell.h - 2 * INSET);
        const x = cell.x + INSET;
        const y = cell.y + INSET;
        const isSelected = selected === cell.node.path;
        const isHovered = hovered === cell.node.path;
        return (
          <g
            key={cell.node.path}
            className="treemap-cell"
            data-path={cell.node.path}
            style={{ cursor: cell.node.isDir ? "pointer" : "default" }}
            onMouseEnter={() => onHover(cell.node)}
            onMouseLeave={() => onHover(null)}
            onClick={(event) => {
              event.stopPropagation();
              onSelect(cell.node);
            }}
            onDoubleClick={(event) => {
              event.stopPropagation();
              if (cell.node.isDir) onDrill(cell.node);
            }}
          >
            <rect
              x={x}
              y={y}
              width={w}
              height={h}
              rx={RADIUS}
              fill={`url(#${gradientId(gradientIndex(cell.share))})`}
              stroke={heatPalette(cell.share).stroke}
              strokeWidth={1}
              filter={isSelected ? "url(#cell-glow)" : undefined}
            />
            {(isHovered || isSelected) && (
              <rect x={x} y={y} width={w} height={h} rx={RADIUS} fill="#fff" fillOpacity={isSelected ? 0.1 : 0.06} />
            )}
            {h > 8 && (
              <line
                x1={x + 1.5}
                y1={y + 1}
                x2={x + 1.5 + (w - 3)}
                y2={y + 1}
                stroke="rgba(255,255,255,0.22)"
                strokeWidth={1}
                pointerEvents="none"
              />
            )}
            {isSelected && (
              <rect x={x} y={y} width={w} height={h} rx={RADIUS} fill="none" stroke={accent} strokeWidth={2} />
            )}
            <CellLabels cell={cell} w={w} h={h} />
          </g>
        );
      })}
    </svg>
  );
}
