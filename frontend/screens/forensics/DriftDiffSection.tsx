import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";

export interface DriftDiffSectionProps {
  title: string;
  added: readonly string[];
  removed: readonly string[];
}

/** One category of a drift comparison; nothing at all when nothing changed there. */
export function DriftDiffSection({ title, added, removed }: DriftDiffSectionProps) {
  if (added.length === 0 && removed.length === 0) return null;
  return (
    <Section
      title={title}
      meta={
        <>
          {added.length > 0 && <Pill tone="safe">{`+${added.length} added`}</Pill>}
          {removed.length > 0 && <Pill tone="risky">{`\u2212${removed.length} removed`}</Pill>}
        </>
      }
    >
      <div className="drift-cols">
        <div className="drift-col">
          {added.map((item, i) => (
            <div key={i} className="drift-line added">{`+ ${item}`}</div>
          ))}
        </div>
        <div className="drift-col">
          {removed.map((item, i) => (
            <div key={i} className="drift-line removed">{`\u2212 ${item}`}</div>
          ))}
        </div>
      </div>
    </Section>
  );
}
